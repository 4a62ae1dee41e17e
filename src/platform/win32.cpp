#include <windows.h>

#include "platform/platform.h"

namespace tovmir {
namespace {

constexpr UINT kGbkCodePage = 936;

int Length(const auto& text) { return static_cast<int>(text.size()); }

std::string Narrow(UINT codePage, std::wstring_view text) {
  std::string bytes(3 * text.size() + 1, '\0');
  bytes.resize(WideCharToMultiByte(codePage, 0, text.data(), Length(text), bytes.data(),
                                   Length(bytes), nullptr, nullptr));
  return bytes;
}

// Windows looks for a library or an .ini file with a relative path in folders of its own.
std::wstring FullPath(const std::string& path) {
  const std::wstring wide = GbkToWide(path);
  std::wstring full(GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
  full.resize(GetFullPathNameW(wide.c_str(), Length(full), full.data(), nullptr));
  return full;
}

bool LastErrorIsMissing() {
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

class Win32File final : public InputFile, public OutputFile {
 public:
  Win32File(const std::string& path, DWORD access, DWORD sharing, DWORD disposition)
      : m_handle(CreateFileW(GbkToWide(path).c_str(), access, sharing, nullptr, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;
  ~Win32File() override {
    if (IsOpen()) CloseHandle(m_handle);
  }

  bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

  bool Measure() {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_handle, &size)) return false;
    m_remaining = size.QuadPart;
    return true;
  }

  bool Read(void* buffer, size_t size) override {
    DWORD done = 0;
    if (size > m_remaining || !ReadFile(m_handle, buffer, size, &done, nullptr)) return false;
    m_remaining -= done;
    return done == size;
  }

  uint64_t Remaining() const override { return m_remaining; }

  bool Write(std::string_view bytes) override {
    DWORD done = 0;
    return WriteFile(m_handle, bytes.data(), bytes.size(), &done, nullptr) && done == bytes.size();
  }

  bool Flush() override { return FlushFileBuffers(m_handle); }

 private:
  const HANDLE m_handle;
  uint64_t m_remaining = 0;
};

}  // namespace

std::wstring GbkToWideStd(std::string_view text) {
  std::wstring wide(text.size() + 1, L'\0');
  wide.resize(
      MultiByteToWideChar(kGbkCodePage, 0, text.data(), Length(text), wide.data(), Length(wide)));
  return wide;
}

std::string WideToGbkStd(std::wstring_view text) { return Narrow(kGbkCodePage, text); }

std::string HostDirectory() {
  wchar_t buffer[MAX_PATH];
  const std::wstring_view path(buffer, GetModuleFileNameW(nullptr, buffer, MAX_PATH));
  return WideToGbkStd(path.substr(0, path.rfind(L'\\')));
}

LocalTime ReadLocalTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wDayOfWeek, now.wHour, now.wMinute, now.wSecond};
}

std::unique_ptr<InputFile> FileSystem::Open(const std::string& path) {
  auto file = std::make_unique<Win32File>(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          OPEN_EXISTING);
  return file->IsOpen() && file->Measure() ? std::move(file) : nullptr;
}

std::unique_ptr<OutputFile> FileSystem::Create(const std::string& path) {
  auto file = std::make_unique<Win32File>(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
  return file->IsOpen() ? std::move(file) : nullptr;
}

bool FileSystem::IsMissing(const std::string& path) {
  const std::wstring wide = GbkToWide(path);
  return GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES && LastErrorIsMissing();
}

bool FileSystem::Rename(const std::string& from, const std::string& to) {
  return MoveFileExW(GbkToWide(from).c_str(), GbkToWide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool FileSystem::Remove(const std::string& path) {
  const std::wstring wide = GbkToWide(path);
  return DeleteFileW(wide.c_str()) || LastErrorIsMissing();
}

bool FileSystem::MakeFolder(const std::string& path) {
  const std::wstring wide = GbkToWide(path);
  return CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::vector<std::string> FileSystem::List(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  const HANDLE first = FindFirstFileW((GbkToWide(folder) + L"\\*").c_str(), &entry);
  if (first == INVALID_HANDLE_VALUE) return names;
  const std::unique_ptr<void, decltype(&FindClose)> search(first, FindClose);
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    names.push_back(WideToGbkStd(entry.cFileName));
  } while (FindNextFileW(search.get(), &entry));
  return names;
}

std::optional<std::string> ReadIniValue(const std::string& path, const std::string& section,
                                        const std::string& key) {
  constexpr std::wstring_view kNoValue = L"\n";
  wchar_t buffer[1024];
  const std::wstring_view value(
      buffer,
      GetPrivateProfileStringW(GbkToWide(section).c_str(), GbkToWide(key).c_str(), kNoValue.data(),
                               buffer, std::size(buffer), FullPath(path).c_str()));
  if (value == kNoValue) return std::nullopt;
  // Windows read the file in its own code page, which need not be GBK; this gives the bytes back.
  return Narrow(CP_ACP, value);
}

void ModuleCloser::operator()(void* handle) const { FreeLibrary(static_cast<HMODULE>(handle)); }

Module OpenModule(const std::string& path) { return Module(LoadLibraryW(FullPath(path).c_str())); }

void* FindExport(const Module& module, const std::string& name) {
  // Without a module, the system would search the executable.
  if (!module) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module.get()), name.c_str()));
}

void ShowMessageBox(const Message& message) {
  const UINT icon = message.icon == MessageIcon::kError ? MB_ICONERROR : MB_ICONWARNING;
  MessageBoxW(nullptr, message.text.c_str(), message.title.c_str(),
              MB_OK | icon | (message.topmost ? MB_TOPMOST : 0));
}

int AskMessageBox(const Question& question) {
  UINT buttons = MB_OK;
  switch (question.buttons) {
    case MessageButtons::kOk:
      break;
    case MessageButtons::kYesNo:
      buttons = MB_YESNO;
      break;
    case MessageButtons::kOkCancel:
      buttons = MB_OKCANCEL;
      break;
    case MessageButtons::kYesNoCancel:
      buttons = MB_YESNOCANCEL;
      break;
  }
  return MessageBoxW(nullptr, question.text.c_str(), question.title.c_str(), buttons);
}

}  // namespace tovmir
