// Files in memory that can be made to fail, and message boxes that nobody has to close.
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace tovmir {

// The library's file system for as long as it lives. Like Windows it neither removes nor replaces a
// file that is open, and it fails the test when a file is renamed before it was flushed.
class FakeDisk final : public FileSystem {
 public:
  FakeDisk() : m_previous(std::exchange(g_files, this)) {}
  FakeDisk(const FakeDisk&) = delete;
  FakeDisk& operator=(const FakeDisk&) = delete;
  ~FakeDisk() override { g_files = m_previous; }

  // Counts the operations from 0 again, and fails that one, or all from that one on.
  void FailAt(int operation, bool forGood = false);
  void Mend() { FailAt(-1); }

  std::unique_ptr<InputFile> Open(const std::string& path) override;
  std::unique_ptr<OutputFile> Create(const std::string& path) override;
  bool IsMissing(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool MakeFolder(const std::string& path) override;
  std::vector<std::string> List(const std::string& folder) override;

  std::map<std::string, std::string> files;  // by path
  std::string firstFailure;                  // the name of the operation; empty while none failed

 private:
  class File;

  bool Works(const char* operation);

  FileSystem* const m_previous;
  std::multiset<std::string> m_open;
  std::set<std::string> m_unflushed;
  int m_operations = 0;
  int m_failing = -1;
  bool m_failsForGood = false;
};

// Collects the library's messages for as long as it lives, and answers every question of a formula
// with OK, so that no box waits for a user.
class MessageLog {
 public:
  MessageLog();
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;
  ~MessageLog();

  // Those shown since the last call.
  std::vector<Message> Take();
};

void PrintTo(const Message& message, std::ostream* out);

}  // namespace tovmir
