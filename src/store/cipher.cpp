#include "store/cipher.h"

#include <openssl/aes.h>
#include <openssl/md5.h>

#include <algorithm>
#include <cstring>

#include "store/file_io.h"

namespace tovmir {
namespace {

constexpr uint32_t kContainerVersion = 1;

struct ContainerHeader {
  uint32_t version;
  uint32_t plainSize;
  CipherBlock keyBlock;  // the key, enciphered with itself
};
static_assert(sizeof(ContainerHeader) == 24);

// Of a file, no more than this is in memory at once.
using Chunk = std::array<uint8_t, 10240>;

bool WriteChunk(OutputFile& out, const Chunk& chunk, size_t size) {
  return out.Write({reinterpret_cast<const char*>(chunk.data()), size});
}

uint64_t DesBlockAt(const uint8_t* bytes) {
  uint64_t block;
  std::memcpy(&block, bytes, sizeof block);
  return block;
}

}  // namespace

FileCipher::FileCipher(std::string_view key, size_t blockSize, const CipherBlock& firstChain)
    : m_blockSize(blockSize), m_firstChain(firstChain) {
  std::ranges::copy(key.substr(0, m_key.size()), m_key.begin());
}

bool FileCipher::Encrypt(InputFile& plain, OutputFile& container) const {
  if (plain.Remaining() > UINT32_MAX) return false;
  ContainerHeader header = {kContainerVersion, static_cast<uint32_t>(plain.Remaining()), m_key};
  CipherBlock chain = m_firstChain;
  Transform(header.keyBlock, Direction::kEncipher, chain);
  if (!WriteValue(container, header)) return false;

  for (size_t left = header.plainSize; left > 0;) {
    Chunk chunk = {};
    const size_t size = std::min(left, chunk.size());
    const size_t rounded = RoundUp(size);
    if (!plain.Read(chunk.data(), size)) return false;
    Transform({chunk.data(), rounded}, Direction::kEncipher, chain);
    if (!WriteChunk(container, chunk, rounded)) return false;
    left -= size;
  }
  return true;
}

bool FileCipher::Decrypt(InputFile& container, OutputFile& plain) const {
  ContainerHeader header;
  CipherBlock chain = m_firstChain;
  if (!ReadValue(container, header) || header.version != kContainerVersion ||
      !IsOwnKey(header.keyBlock, chain)) {
    return false;
  }

  for (size_t left = header.plainSize; left > 0;) {
    Chunk chunk;
    const size_t size = std::min(left, chunk.size());
    const size_t rounded = RoundUp(size);
    if (!container.Read(chunk.data(), rounded)) return false;
    Transform({chunk.data(), rounded}, Direction::kDecipher, chain);
    if (!WriteChunk(plain, chunk, size)) return false;
    left -= size;
  }
  return true;
}

bool FileCipher::EncryptFile(const std::string& plainPath, const std::string& cipherPath) const {
  const auto plain = g_files->Open(plainPath);
  return plain &&
         ReplaceFileContent(cipherPath, [&](OutputFile& out) { return Encrypt(*plain, out); });
}

bool FileCipher::DecryptFile(const std::string& cipherPath, const std::string& plainPath) const {
  const auto container = g_files->Open(cipherPath);
  const auto plain = container ? g_files->Create(plainPath) : nullptr;
  return plain && Decrypt(*container, *plain);
}

bool FileCipher::IsContainer(InputFile& file) const {
  ContainerHeader header;
  CipherBlock chain = m_firstChain;
  if (!ReadValue(file, header)) return false;
  return IsOwnKey(header.keyBlock, chain) ||
         (header.version == kContainerVersion && RoundUp(header.plainSize) == file.Remaining());
}

bool FileCipher::IsOwnKey(CipherBlock keyBlock, CipherBlock& chain) const {
  Transform(keyBlock, Direction::kDecipher, chain);
  return keyBlock == m_key;
}

uint64_t FileCipher::RoundUp(uint64_t size) const {
  return (size + m_blockSize - 1) / m_blockSize * m_blockSize;
}

CAesEnc::CAesEnc(std::string_view key, const CipherBlock& iv)
    : FileCipher(key, AES_BLOCK_SIZE, iv) {}

void CAesEnc::Transform(std::span<uint8_t> blocks, Direction direction, CipherBlock& chain) const {
  constexpr int kKeyBits = 128;
  const bool enciphers = direction == Direction::kEncipher;
  AES_KEY schedule;
  (enciphers ? AES_set_encrypt_key : AES_set_decrypt_key)(Key().data(), kKeyBits, &schedule);
  AES_cbc_encrypt(blocks.data(), blocks.data(), blocks.size(), &schedule, chain.data(),
                  enciphers ? AES_ENCRYPT : AES_DECRYPT);
}

CDesEnc::CDesEnc(std::string_view key)
    : FileCipher(key, sizeof(uint64_t)),
      m_hasTwoKeys(key.size() > sizeof(uint64_t)),
      m_first(DesBlockAt(&Key()[0])),
      m_second(DesBlockAt(&Key()[sizeof(uint64_t)])) {}

void CDesEnc::Transform(std::span<uint8_t> blocks, Direction direction, CipherBlock&) const {
  for (size_t at = 0; at < blocks.size(); at += sizeof(uint64_t)) {
    uint64_t block = DesBlockAt(&blocks[at]);
    if (direction == Direction::kEncipher) {
      block = m_first.Encipher(block);
      if (m_hasTwoKeys) block = m_first.Encipher(m_second.Decipher(block));
    } else {
      block = m_first.Decipher(block);
      if (m_hasTwoKeys) block = m_first.Decipher(m_second.Encipher(block));
    }
    std::memcpy(&blocks[at], &block, sizeof block);
  }
}

CAesEnc AesFileCipher() { return CAesEnc(TOVMIR_FILE_KEY, {TOVMIR_FILE_IV}); }

CDesEnc DesFileCipher() { return CDesEnc(TOVMIR_FILE_KEY); }

void GetMD5String(std::string_view text, char (&out)[32]) {
  constexpr const char* kDigits = "0123456789abcdef";
  unsigned char digest[MD5_DIGEST_LENGTH];
  MD5(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  for (int i = 0; i < MD5_DIGEST_LENGTH; ++i) {
    out[2 * i] = kDigits[digest[i] >> 4];
    out[2 * i + 1] = kDigits[digest[i] & 15];
  }
}

}  // namespace tovmir
