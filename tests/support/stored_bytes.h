// The content of the library's files, laid out by offset: nothing here uses its records or writers.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "store/cipher.h"

namespace tovmir {

template <class T>
std::string BytesOf(T value) {
  return {reinterpret_cast<const char*>(&value), sizeof value};
}

inline void Put(std::string& bytes, size_t offset, const std::string& part) {
  bytes.replace(offset, part.size(), part);
}

// An indicator with one number parameter, N, whose default is 2.
struct StoredIndex {
  std::string name;
  std::string formula = "R:C*N;";
  uint16_t flags = 0;
  uint16_t type = 1;
  std::string comment = "";
  std::string wizard = "";
  std::vector<std::string> outputs = {"R"};

  // Version 0 is the oldest form, which has no magic; only version 2 has the table of names.
  std::string Bytes(int version = 2) const;
};

// `magic` is empty for the oldest form.
std::string StoredFile(const std::string& magic, const std::vector<std::string>& records);

// A set of one parameter, which has this value for daily bars and its default for the others.
std::string StoredSet(const std::string& name, uint16_t flags, double dailyValue);

// Both take a number and a series, and give a series.
std::string StoredCustFunction(const std::string& name, const std::string& body);
std::string StoredDllFunction(const std::string& module, const std::string& function,
                              bool isSystem);

std::string StoredDescription(const std::string& name, uint8_t category, const std::string& text);

std::string Enciphered(const FileCipher& cipher, const std::string& plain);
std::optional<std::string> Deciphered(const FileCipher& cipher, const std::string& container);

inline std::string Aes(const std::string& plain) { return Enciphered(AesFileCipher(), plain); }
inline std::string Des(const std::string& plain) { return Enciphered(DesFileCipher(), plain); }

}  // namespace tovmir
