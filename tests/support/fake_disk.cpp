/*
 * Keeps files as strings in a map and numbers the operations on them, so that a test can make a
 * chosen one fail. The disk and its open files share one counter through Works. An open file lists
 * its path in m_open, which blocks renaming and removal, and a write marks the path in
 * m_unflushed, which Rename checks. MessageLog redirects the library's two message hooks and
 * gathers what is shown in one global list.
 */
#include "support/fake_disk.h"

#include <gtest/gtest.h>

namespace tovmir {
namespace {

// Shared by all logs, so use one MessageLog at a time: constructing another empties the list.
std::vector<Message> g_messages;

}  // namespace

// Refers to the string inside the disk's map, so it must not outlive the disk. Map entries keep
// their address while other files come and go.
class FakeDisk::File final : public InputFile, public OutputFile {
 public:
  File(FakeDisk& disk, const std::string& path)
      : m_disk(disk), m_content(disk.files[path]), m_entry(disk.m_open.insert(path)) {}
  // Erases by iterator, so that closing one of two readers of a path leaves the other's entry in
  // place.
  ~File() override { m_disk.m_open.erase(m_entry); }

  bool Read(void* buffer, size_t size) override {
    // A read past the end fails as a whole and leaves the position alone.
    if (!m_disk.Works("Read") || size > Remaining()) return false;
    m_position += m_content.copy(static_cast<char*>(buffer), size, m_position);
    return true;
  }

  uint64_t Remaining() const override { return m_content.size() - m_position; }

  bool Write(std::string_view bytes) override {
    const bool works = m_disk.Works("Write");
    // A failed write still leaves its first half behind: of 10 bytes, 5 arrive.
    m_content += works ? bytes : bytes.substr(0, bytes.size() / 2);
    m_disk.m_unflushed.insert(*m_entry);
    return works;
  }

  bool Flush() override {
    const bool works = m_disk.Works("Flush");
    if (works) m_disk.m_unflushed.erase(*m_entry);
    return works;
  }

 private:
  FakeDisk& m_disk;
  std::string& m_content;
  const std::multiset<std::string>::iterator m_entry;
  size_t m_position = 0;
};

// FailAt(2) lets two operations through and fails the third. Mend passes -1, which the count from
// 0 never meets.
void FakeDisk::FailAt(int operation, bool forGood) {
  m_operations = 0;
  m_failing = operation;
  m_failsForGood = forGood;
  firstFailure.clear();
}

bool FakeDisk::Works(const char* operation) {
  const int number = m_operations++;
  if (number == m_failing) firstFailure = operation;
  return number != m_failing && !(m_failsForGood && number > m_failing);
}

std::unique_ptr<InputFile> FakeDisk::Open(const std::string& path) {
  // Works comes first, so that opening a missing file also counts as an operation.
  return Works("Open") && files.contains(path) ? std::make_unique<File>(*this, path) : nullptr;
}

std::unique_ptr<OutputFile> FakeDisk::Create(const std::string& path) {
  if (!Works("Create") || m_open.contains(path)) return nullptr;
  files[path].clear();
  return std::make_unique<File>(*this, path);
}

bool FakeDisk::IsMissing(const std::string& path) {
  // A failure answers false, the same as for a file that exists.
  return Works("IsMissing") && !files.contains(path);
}

bool FakeDisk::Rename(const std::string& from, const std::string& to) {
  // Checked before Works, so that even a rename that is going to fail needs flushed contents.
  EXPECT_FALSE(m_unflushed.contains(from)) << from;
  if (!Works("Rename") || m_open.contains(from) || m_open.contains(to)) return false;
  files[to] = files.at(from);
  files.erase(from);
  return true;
}

bool FakeDisk::Remove(const std::string& path) {
  if (!Works("Remove") || m_open.contains(path)) return false;
  files.erase(path);
  return true;
}

bool FakeDisk::MakeFolder(const std::string&) { return Works("MakeFolder"); }

std::vector<std::string> FakeDisk::List(const std::string& folder) {
  std::vector<std::string> names;
  if (!Works("List")) return names;
  for (const auto& [path, content] : files) {
    // Files in subfolders are listed too, with the rest of their path: for folder "a", the file
    // "a\b\c" gives "b\c".
    if (path.starts_with(folder + '\\')) names.push_back(path.substr(folder.size() + 1));
  }
  return names;
}

MessageLog::MessageLog() {
  g_messages.clear();
  g_showMessage = [](const Message& message) { g_messages.push_back(message); };
  // A formula's question has nobody to answer it either.
  g_askMessage = [](const Question&) { return kAnswerOk; };
}

MessageLog::~MessageLog() {
  g_showMessage = ShowMessageBox;
  g_askMessage = AskMessageBox;
}

std::vector<Message> MessageLog::Take() { return std::exchange(g_messages, {}); }

void PrintTo(const Message& message, std::ostream* out) {
  *out << testing::PrintToString(message.title + L": " + message.text) << " icon "
       << static_cast<int>(message.icon) << (message.topmost ? " topmost" : "");
}

}  // namespace tovmir
