/*
 * Serves platform.h with POSIX calls, iconv and the dynamic loader. Paths arrive in GBK and pass
 * through NativePath before the system sees them; names that the system gives go back through
 * FromUtf8. One descriptor class stands behind both file interfaces, and FileSystem hands it out
 * only after a successful open. Messages and questions go to the standard error stream, and
 * nothing waits for a user.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/platform.h"

namespace tovmir {
namespace {

// Gives an empty text when iconv does not know the pair of encodings. The sizes passed to iconv
// are in bytes, those of the strings in units of From and To.
template <class To, class From>
std::basic_string<To> Convert(const char* to, const char* from, std::basic_string_view<From> text) {
  // A character takes at most four units of any encoding.
  std::basic_string<To> converted(4 * text.size(), To{});
  const iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return {};

  char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
  char* out = reinterpret_cast<char*>(converted.data());
  size_t inLeft = text.size() * sizeof(From);
  size_t outLeft = converted.size() * sizeof(To);
  // iconv stops at input that it cannot convert, with the pointers on it. One source unit is then
  // replaced by '?' and the conversion resumes behind it: a GBK text that ends in half a
  // character, 'A' and a lone lead byte, gives "A?". A full output buffer ends the loop, as a '?'
  // would have no room.
  while (inLeft > 0 && iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) &&
         errno != E2BIG) {
    *reinterpret_cast<To*>(out) = '?';
    in += sizeof(From);
    inLeft -= sizeof(From);
    out += sizeof(To);
    outLeft -= sizeof(To);
  }
  iconv_close(converter);
  // Cuts off the unused tail: three wide characters reserve 12 bytes of UTF-8; if they take 7,
  // outLeft is 5 and 7 remain.
  converted.resize(converted.size() - outLeft / sizeof(To));
  return converted;
}

std::string ToUtf8(std::wstring_view text) { return Convert<char>("UTF-8", "WCHAR_T", text); }

std::string FromUtf8(std::string_view text) { return Convert<char>("GBK", "UTF-8", text); }

// The separators are replaced after the conversion, because the second byte of a GBK character can
// equal a backslash. In UTF-8 no byte of a longer character can.
std::string NativePath(const std::string& path) {
  std::string native = ToUtf8(GbkToWide(path));
  std::ranges::replace(native, '\\', '/');
  return native;
}

// The carriage return counts as a blank, so lines ending in CR LF work too. A text of blanks alone
// gives an empty one.
std::string Trimmed(const std::string& text) {
  constexpr const char* kBlanks = " \t\r";
  const size_t first = text.find_first_not_of(kBlanks);
  return first == text.npos ? "" : text.substr(first, text.find_last_not_of(kBlanks) + 1 - first);
}

bool IsSameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Owns its descriptor, hence no copies: two objects would close the same one. The flags given to
// open decide whether Read or Write can succeed.
class PosixFile final : public InputFile, public OutputFile {
 public:
  PosixFile(const std::string& path, int flags)
      : m_descriptor(open(NativePath(path).c_str(), flags | O_CLOEXEC, 0666)) {}
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  ~PosixFile() override {
    if (IsOpen()) close(m_descriptor);
  }

  bool IsOpen() const { return m_descriptor >= 0; }

  // Has to precede Read, which refuses any byte beyond m_remaining. Folders can be opened for
  // reading as well, and are turned away here.
  bool Measure() {
    struct stat status;
    if (fstat(m_descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    m_remaining = status.st_size;
    return true;
  }

  // With 10 bytes left, a request for 12 fails without touching the file, and one for 4 leaves 6.
  // A short read fails too, though the position has moved.
  bool Read(void* buffer, size_t size) override {
    const ssize_t done = size > m_remaining ? -1 : read(m_descriptor, buffer, size);
    if (done > 0) m_remaining -= done;
    return done == static_cast<ssize_t>(size);
  }

  uint64_t Remaining() const override { return m_remaining; }

  bool Write(std::string_view bytes) override {
    return write(m_descriptor, bytes.data(), bytes.size()) == std::ssize(bytes);
  }

  bool Flush() override { return fsync(m_descriptor) == 0; }

 private:
  const int m_descriptor;
  uint64_t m_remaining = 0;
};

}  // namespace

std::wstring GbkToWideStd(std::string_view text) {
  return Convert<wchar_t>("WCHAR_T", "GBK", text);
}

std::string WideToGbkStd(std::wstring_view text) { return Convert<char>("GBK", "WCHAR_T", text); }

LocalTime ReadLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  constexpr int kTmYears = 1900;
  // tm counts years from 1900 and months from 0: 124 and 0 mean January 2024. Its weekday already
  // starts at 0 for Sunday.
  return {local.tm_year + kTmYears,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_wday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec};
}

// If the link cannot be read, the path and so the result are empty. The slashes stay, and
// NativePath lets them through.
std::string HostDirectory() {
  std::error_code ignored;
  return FromUtf8(std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path().native());
}

std::unique_ptr<InputFile> FileSystem::Open(const std::string& path) {
  auto file = std::make_unique<PosixFile>(path, O_RDONLY);
  return file->IsOpen() && file->Measure() ? std::move(file) : nullptr;
}

std::unique_ptr<OutputFile> FileSystem::Create(const std::string& path) {
  auto file = std::make_unique<PosixFile>(path, O_WRONLY | O_CREAT | O_TRUNC);
  return file->IsOpen() ? std::move(file) : nullptr;
}

bool FileSystem::IsMissing(const std::string& path) {
  // Other errors, such as a folder without access, give false, so a file that cannot be reached is
  // not taken for a missing one.
  return access(NativePath(path).c_str(), F_OK) != 0 && errno == ENOENT;
}

bool FileSystem::Rename(const std::string& from, const std::string& to) {
  return rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool FileSystem::Remove(const std::string& path) {
  return unlink(NativePath(path).c_str()) == 0 || errno == ENOENT;
}

bool FileSystem::MakeFolder(const std::string& path) {
  // Makes one level only: a missing parent gives ENOENT, and so false.
  return mkdir(NativePath(path).c_str(), 0777) == 0 || errno == EEXIST;
}

std::vector<std::string> FileSystem::List(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  // A folder that cannot be opened gives an empty list, not an exception.
  for (const auto& entry : std::filesystem::directory_iterator(NativePath(folder), ignored)) {
    if (!entry.is_directory(ignored)) names.push_back(FromUtf8(entry.path().filename().native()));
  }
  return names;
}

// The first match wins, and keys ahead of the first section header are passed over. The line is
// split at its first '=', so "k=a=b" gives "a=b", while "k=" gives an empty value rather than
// none.
std::optional<std::string> ReadIniValue(const std::string& path, const std::string& section,
                                        const std::string& key) {
  std::ifstream file(NativePath(path));
  bool inSection = false;
  for (std::string line; std::getline(file, line);) {
    line = Trimmed(line);
    const size_t equals = line.find('=');
    if (line.starts_with('[')) {
      inSection = IsSameName(line, '[' + section + ']');
    } else if (inSection && equals != line.npos &&
               IsSameName(Trimmed(line.substr(0, equals)), key)) {
      return Trimmed(line.substr(equals + 1));
    }
  }
  return std::nullopt;
}

// unique_ptr does not call its deleter for null, so a failed dlopen does not lead here.
void ModuleCloser::operator()(void* handle) const { dlclose(handle); }

Module OpenModule(const std::string& path) {
  // RTLD_NOW resolves the symbols at loading: a library with an unresolved function fails here and
  // not at its first call.
  return Module(dlopen(NativePath(path).c_str(), RTLD_NOW));
}

void* FindExport(const Module& module, const std::string& name) {
  // Without a module, the system would search every library loaded.
  return module ? dlsym(module.get(), name.c_str()) : nullptr;
}

void ShowMessageBox(const Message& message) {
  std::cerr << ToUtf8(message.title) << ": " << ToUtf8(message.text) << '\n';
}

int AskMessageBox(const Question& question) {
  std::cerr << ToUtf8(question.title) << ": " << ToUtf8(question.text) << '\n';
  switch (question.buttons) {
    case MessageButtons::kOk:
      return kAnswerOk;
    case MessageButtons::kYesNo:
      return kAnswerNo;
    case MessageButtons::kOkCancel:
    case MessageButtons::kYesNoCancel:
      break;
  }
  return kAnswerCancel;
}

}  // namespace tovmir
