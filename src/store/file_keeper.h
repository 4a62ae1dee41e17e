// The store's way into and out of a file on disk.
#pragma once

#include <set>
#include <string>

#include "store/cipher.h"
#include "store/file_io.h"

namespace tovmir {

// The plain content of a container, in a temporary file that goes with this object.
class DecipheredFile {
 public:
  DecipheredFile(const FileCipher& cipher, const std::string& path, std::string tempPath);

  // Null when the container could not be deciphered.
  InputFile* Content() const { return m_content.get(); }

 private:
  TempFile m_temp;
  std::unique_ptr<InputFile> m_content;
};

// Sees to it that no save destroys bytes that the store has not read. Every file counts as unread
// until a reader says otherwise, so that a load that breaks off, for whatever reason, is safe.
// Before an unread file is replaced it is copied to NAME.bak1, or to the next number that is free.
class FileKeeper {
 public:
  // The store holds all that is in this file.
  void NoteReadWhole(const std::string& path) { m_replaceable.insert(path); }
  void Reset() { m_replaceable.clear(); }

  // These two replace the file in one step, or fail and leave it as it was.
  [[nodiscard]] bool Replace(const std::string& path, const ContentWriter& write);
  [[nodiscard]] bool Encipher(const FileCipher& cipher, const TempFile& plain,
                              const std::string& path);

 private:
  bool MakeReplaceable(const std::string& path);

  std::set<std::string> m_replaceable;
};

}  // namespace tovmir
