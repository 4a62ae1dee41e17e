#include "store/file_io.h"

#include <new>

namespace tovmir {

bool ReadText(InputFile& in, uint64_t length, std::string& text) {
  if (length > in.Remaining()) return false;
  text.resize(length);
  return text.empty() || in.Read(text.data(), text.size());
}

std::string ReadMagic(InputFile& in) {
  constexpr size_t kMagicLength = 10;
  std::string magic;
  return ReadText(in, kMagicLength, magic) ? magic : "";
}

bool MemoryInputFile::Read(void* buffer, size_t size) {
  if (size > m_rest.size()) return false;
  m_rest.copy(static_cast<char*>(buffer), size);
  m_rest.remove_prefix(size);
  return true;
}

bool WriteFileContent(const std::string& path, const ContentWriter& write) {
  const auto out = g_files->Create(path);
  return out && write(*out) && out->Flush();
}

bool ReplaceFileContent(const std::string& path, const ContentWriter& write) {
  const TempFile beside(path + ".new");
  return WriteFileContent(beside.Path(), write) && g_files->Rename(beside.Path(), path);
}

TempFile::~TempFile() {
  try {
    g_files->Remove(m_path);
  } catch (const std::bad_alloc&) {
    // The file stays until its name is used again.
  }
}

}  // namespace tovmir
