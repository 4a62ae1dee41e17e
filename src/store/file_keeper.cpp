#include "store/file_keeper.h"

#include <algorithm>

namespace tovmir {
namespace {

// Ends the search for a free name on a disk that answers nothing.
constexpr int kMaxCopies = 9999;

bool CopyContent(InputFile& in, OutputFile& out) {
  constexpr uint64_t kPieceSize = 64 * 1024;
  for (std::string piece; in.Remaining() > 0;) {
    if (!ReadText(in, std::min(in.Remaining(), kPieceSize), piece)) return false;
    if (!out.Write(piece)) return false;
  }
  return true;
}

bool KeepCopy(const std::string& path) {
  const auto in = g_files->Open(path);
  for (int number = 1; in && number <= kMaxCopies; ++number) {
    const std::string copy = path + ".bak" + std::to_string(number);
    if (!g_files->IsMissing(copy)) continue;
    return ReplaceFileContent(copy, [&](OutputFile& out) { return CopyContent(*in, out); });
  }
  return false;
}

}  // namespace

DecipheredFile::DecipheredFile(const FileCipher& cipher, const std::string& path,
                               std::string tempPath)
    : m_temp(std::move(tempPath)),
      m_content(cipher.DecryptFile(path, m_temp.Path()) ? g_files->Open(m_temp.Path()) : nullptr) {}

bool FileKeeper::Replace(const std::string& path, const ContentWriter& write) {
  return MakeReplaceable(path) && ReplaceFileContent(path, write);
}

bool FileKeeper::Encipher(const FileCipher& cipher, const TempFile& plain,
                          const std::string& path) {
  return MakeReplaceable(path) && cipher.EncryptFile(plain.Path(), path);
}

bool FileKeeper::MakeReplaceable(const std::string& path) {
  if (!m_replaceable.contains(path) && !g_files->IsMissing(path) && !KeepCopy(path)) return false;
  m_replaceable.insert(path);
  return true;
}

}  // namespace tovmir
