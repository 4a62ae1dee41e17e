// The two file ciphers, their common container, and the digest of passwords.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "store/des.h"

namespace tovmir {

using CipherBlock = std::array<uint8_t, 16>;

// A container has no checksum: a changed byte in its body deciphers to other bytes without failing.
class FileCipher {
 public:
  virtual ~FileCipher() = default;

  // Decrypt fails for a container that is cut short or has another key, and for any other file.
  [[nodiscard]] bool Encrypt(InputFile& plain, OutputFile& container) const;
  [[nodiscard]] bool Decrypt(InputFile& container, OutputFile& plain) const;

  // After a failure EncryptFile's target is as it was, and DecryptFile's is the caller's to remove.
  [[nodiscard]] bool EncryptFile(const std::string& plainPath, const std::string& cipherPath) const;
  [[nodiscard]] bool DecryptFile(const std::string& cipherPath, const std::string& plainPath) const;

  // Whether the file is or was a container, though it may be damaged or have another key.
  bool IsContainer(InputFile& file) const;

 protected:
  enum class Direction { kEncipher, kDecipher };

  // Takes the first 16 bytes of `key`, padded with zeros.
  FileCipher(std::string_view key, size_t blockSize, const CipherBlock& firstChain = {});

  const CipherBlock& Key() const { return m_key; }

 private:
  // Turns whole blocks in place. `chain` runs on from one call to the next through a container.
  virtual void Transform(std::span<uint8_t> blocks, Direction direction,
                         CipherBlock& chain) const = 0;

  bool IsOwnKey(CipherBlock keyBlock, CipherBlock& chain) const;
  uint64_t RoundUp(uint64_t size) const;

  CipherBlock m_key = {};
  size_t m_blockSize;
  CipherBlock m_firstChain;
};

// AES-128, in CBC mode.
class CAesEnc final : public FileCipher {
 public:
  CAesEnc(std::string_view key, const CipherBlock& iv);

 private:
  void Transform(std::span<uint8_t> blocks, Direction direction, CipherBlock& chain) const override;
};

// The DES variant, block by block: once for a key of up to 8 characters, else with two keys.
class CDesEnc final : public FileCipher {
 public:
  explicit CDesEnc(std::string_view key);

 private:
  void Transform(std::span<uint8_t> blocks, Direction direction, CipherBlock& chain) const override;

  bool m_hasTwoKeys;
  DesKey m_first;
  DesKey m_second;
};

// The ciphers of every stored file, with the build's TOVMIR_FILE_KEY and TOVMIR_FILE_IV.
CAesEnc AesFileCipher();
CDesEnc DesFileCipher();

// The MD5 digest as 32 lower-case hexadecimal digits, without a NUL.
void GetMD5String(std::string_view text, char (&out)[32]);

}  // namespace tovmir
