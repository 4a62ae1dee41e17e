// What the library needs of the operating system: win32.cpp in the product, posix.cpp in the native
// build. Paths are GBK, with backslashes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovmir {

// Between code page 936 and wide characters, embedded NULs included. What the other side cannot
// express becomes a substitute character; a conversion that the system refuses gives an empty text.
std::wstring GbkToWideStd(std::string_view text);
std::string WideToGbkStd(std::wstring_view text);

// The same, up to the first NUL.
inline std::wstring GbkToWide(const std::string& text) { return GbkToWideStd(text.c_str()); }
inline std::string WideToGbk(const std::wstring& text) { return WideToGbkStd(text.c_str()); }

// The folder of the process's executable, in GBK and without a closing separator.
std::string HostDirectory();

// The machine's local date and time of day.
struct LocalTime {
  int year;     // in full
  int month;    // 1 to 12
  int day;      // 1 to 31
  int weekday;  // 0 Sunday to 6 Saturday
  int hour;
  int minute;
  int second;
};

// The system's own clock, in its own zone: on Windows not the C runtime's, which a TZ variable of
// the host's environment would move.
LocalTime ReadLocalTime();

// Files

class InputFile {
 public:
  virtual ~InputFile() = default;

  // False unless all `size` bytes came.
  [[nodiscard]] virtual bool Read(void* buffer, size_t size) = 0;

  // Of the size that the file had when it was opened.
  virtual uint64_t Remaining() const = 0;
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;

  // False unless all bytes were taken.
  [[nodiscard]] virtual bool Write(std::string_view bytes) = 0;

  // Returns once the bytes are on the disk. A disk may report a failed write no earlier than here.
  [[nodiscard]] virtual bool Flush() = 0;
};

// The machine's own; tests derive one that fails.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // These two give null on failure. Create empties a file that exists.
  virtual std::unique_ptr<InputFile> Open(const std::string& path);
  virtual std::unique_ptr<OutputFile> Create(const std::string& path);

  // True only when the system says so, not when it cannot tell.
  virtual bool IsMissing(const std::string& path);

  // Replaces `to` in one step.
  [[nodiscard]] virtual bool Rename(const std::string& from, const std::string& to);

  // These two also succeed when there was nothing to do.
  virtual bool Remove(const std::string& path);
  [[nodiscard]] virtual bool MakeFolder(const std::string& path);

  // The names of the files in a folder, in any order.
  virtual std::vector<std::string> List(const std::string& folder);
};

inline FileSystem g_machineFiles;
inline FileSystem* g_files = &g_machineFiles;

// The value of a key in an .ini file, if the file has that key.
std::optional<std::string> ReadIniValue(const std::string& path, const std::string& section,
                                        const std::string& key);

// Libraries

struct ModuleCloser {
  void operator()(void* handle) const;
};

using Module = std::unique_ptr<void, ModuleCloser>;

// These two give null on failure.
Module OpenModule(const std::string& path);
void* FindExport(const Module& module, const std::string& name);

// Message boxes

enum class MessageIcon { kWarning, kError };

struct Message {
  std::wstring text;
  std::wstring title;
  MessageIcon icon = MessageIcon::kWarning;
  bool topmost = false;

  bool operator==(const Message&) const = default;
};

// A box without an owner window; it returns when the user has closed it.
void ShowMessageBox(const Message& message);

// Tests and tools, which have no user, put their own here.
inline void (*g_showMessage)(const Message&) = ShowMessageBox;

enum class MessageButtons { kOk, kYesNo, kOkCancel, kYesNoCancel };

// The ids of the buttons, as the system gives them.
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

struct Question {
  std::wstring text;
  std::wstring title;
  MessageButtons buttons = MessageButtons::kOk;

  bool operator==(const Question&) const = default;
};

// A box without an owner window and without an icon; it gives the button that the user pressed, or
// 0 when it could not be shown. Without a window system nobody can answer: the POSIX side prints
// the question and declines, with cancel where the box has it, else no, else OK.
int AskMessageBox(const Question& question);

// Tests choose the answer here.
inline int (*g_askMessage)(const Question&) = AskMessageBox;

}  // namespace tovmir
