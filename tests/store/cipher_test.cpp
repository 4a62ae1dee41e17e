#include <gtest/gtest.h>

#include "support/stored_bytes.h"

namespace tovmir {
namespace {

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2)
    bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string Noise(size_t size) {
  std::string bytes;
  for (uint32_t state = 1; bytes.size() < size; state = state * 69069 + 1)
    bytes += char(state >> 24);
  return bytes;
}

// The answers come from an independent implementation, for the default key and vector.
TEST(Cipher, GivesTheKnownAnswers) {
  EXPECT_EQ(
      Des("0123456789ABCDEF"),
      FromHex("01000000100000004fbdfa588e7d31e470641785e41786a85cf84917b6c71a2d9a34fa6868075aa3"));
  EXPECT_EQ(
      Aes("0123456789ABCDEF"),
      FromHex("0100000010000000a76514f53bd4b852827c99c7bba3672bf1ea7d0dd1a293164c16dafa932dc314"));
  for (const char* key : {"ABCDEFGH", "ABCDEFGHABCDEFGH"}) {
    EXPECT_EQ(Enciphered(CDesEnc(key), FromHex("0001020304050607")).substr(24),
              FromHex("12a7b6595df46150"));
  }
}

TEST(Cipher, KeepsFilesOfAnyLengthAndRoundsWithZeros) {
  const CAesEnc aes = AesFileCipher();
  const CDesEnc des = DesFileCipher();
  for (const auto& [cipher, block] : {std::pair<const FileCipher&, size_t>(aes, 16), {des, 8}}) {
    for (const size_t size : {0, 1, 16, 10239, 10240, 10241, 20480}) {
      const std::string plain = Noise(size);
      const std::string container = Enciphered(cipher, plain);
      EXPECT_EQ(Deciphered(cipher, container), plain) << size;

      std::string rounded = plain;
      rounded.resize((size + block - 1) / block * block);
      EXPECT_EQ(container.size(), 24 + rounded.size());
      EXPECT_EQ(container.substr(8), Enciphered(cipher, rounded).substr(8)) << size;
    }
  }
}

// The block that follows a ciphertext block depends on nothing before that one.
TEST(Cipher, TheAesChainRunsOnAcrossChunks) {
  const std::string body = Aes(Noise(10240) + "TOVMIRFORMULA001").substr(24);
  CipherBlock chain;
  body.copy(reinterpret_cast<char*>(chain.data()), 16, 10240 - 16);
  EXPECT_EQ(body.substr(10240), Enciphered(CAesEnc("TOVMIRFORMULA001", chain), "").substr(8));
}

TEST(Cipher, RefusesAContainerThatIsCutOrNotItsOwn) {
  const CAesEnc aes = AesFileCipher();
  const CDesEnc des = DesFileCipher();
  for (const FileCipher* cipher : std::initializer_list<const FileCipher*>{&aes, &des}) {
    std::string container = Enciphered(*cipher, Noise(33));
    for (size_t size = 0; size < container.size(); ++size) {
      EXPECT_FALSE(Deciphered(*cipher, container.substr(0, size))) << size;
    }
    container[0] = 2;
    EXPECT_FALSE(Deciphered(*cipher, container));
  }
  EXPECT_FALSE(Deciphered(aes, Des("text")));
  EXPECT_FALSE(Deciphered(aes, Enciphered(CAesEnc("ANOTHERKEY000001", {}), "text")));
  EXPECT_FALSE(Deciphered(des, Enciphered(CDesEnc("ANOTHERKEY000001"), "text")));
}

// From RFC 1321.
TEST(Digest, IsMd5InLowerCase) {
  char digest[32];
  GetMD5String("", digest);
  EXPECT_EQ(std::string(digest, 32), "d41d8cd98f00b204e9800998ecf8427e");
  GetMD5String("abc", digest);
  EXPECT_EQ(std::string(digest, 32), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace tovmir
