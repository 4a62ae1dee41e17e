// Reading and writing the store's files. Every number in them is little-endian, as it is in memory.
#pragma once

#include <bit>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/platform.h"

namespace tovmir {

static_assert(std::endian::native == std::endian::little);

inline std::string PathIn(const std::string& folder, std::string_view name) {
  return folder + '\\' + std::string(name);
}

template <class T>
[[nodiscard]] bool ReadValue(InputFile& in, T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  return in.Read(&value, sizeof value);
}

template <class T>
[[nodiscard]] bool WriteValue(OutputFile& out, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  return out.Write({reinterpret_cast<const char*>(&value), sizeof value});
}

// Allocates nothing for a length beyond the rest of the file.
[[nodiscard]] bool ReadText(InputFile& in, uint64_t length, std::string& text);

// The ten characters with which a plain file says what it is; empty when they cannot be read.
std::string ReadMagic(InputFile& in);

// Writes a file's content, and says whether every write succeeded.
using ContentWriter = std::function<bool(OutputFile&)>;

// Creates, writes and flushes.
[[nodiscard]] bool WriteFileContent(const std::string& path, const ContentWriter& write);

// Replaces `path` in one step: after any failure the old content is still there.
[[nodiscard]] bool ReplaceFileContent(const std::string& path, const ContentWriter& write);

// A file's content in memory, for plain bodies that must never reach the disk. The content belongs
// to the caller and outlives the file.
class MemoryInputFile final : public InputFile {
 public:
  explicit MemoryInputFile(std::string_view content) : m_rest(content) {}

  [[nodiscard]] bool Read(void* buffer, size_t size) override;
  uint64_t Remaining() const override { return m_rest.size(); }

 private:
  std::string_view m_rest;
};

// Collects what is written. A write fails only for want of memory, and then throws.
class MemoryOutputFile final : public OutputFile {
 public:
  [[nodiscard]] bool Write(std::string_view bytes) override {
    m_content.append(bytes);
    return true;
  }
  [[nodiscard]] bool Flush() override { return true; }

  const std::string& Content() const { return m_content; }

 private:
  std::string m_content;
};

// A path whose file is removed again. Close the file before that.
class TempFile {
 public:
  explicit TempFile(std::string path) : m_path(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::string& Path() const { return m_path; }

 private:
  const std::string m_path;
};

}  // namespace tovmir
