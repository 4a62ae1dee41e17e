// A folder on the real disk.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "store/file_io.h"

namespace tovmir {

// It has a Chinese name, whose last byte in GBK is a backslash's, and goes with all that it holds.
class TempFolder {
 public:
  TempFolder() {
    std::filesystem::create_directory(m_root);
    EXPECT_TRUE(g_files->MakeFolder(Path()));
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() { std::filesystem::remove_all(m_root); }

  std::string Path() const { return PathIn(m_root, WideToGbk(L"公式 誠")); }
  std::string Path(const std::string& name) const { return PathIn(Path(), name); }

  void Write(const std::string& name, const std::string& content) const {
    EXPECT_TRUE(WriteFileContent(Path(name), [&](OutputFile& out) { return out.Write(content); }));
  }

 private:
  const std::string m_root = "temp" + std::to_string(std::random_device()());
};

// Empty when the file cannot be read.
inline std::string ContentOf(const std::string& path) {
  const auto in = g_files->Open(path);
  std::string content;
  return in && ReadText(*in, in->Remaining(), content) ? content : "";
}

}  // namespace tovmir
