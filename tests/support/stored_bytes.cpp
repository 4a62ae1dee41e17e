/*
 * Builds stored records by writing fields at fixed offsets into zero-filled strings, then joins or
 * enciphers them. The record builders return plain bytes; StoredFile puts a magic and a count in
 * front of records, and the two cipher helpers each work on a FakeDisk of their own.
 */
#include "support/stored_bytes.h"

#include <gtest/gtest.h>

#include "support/fake_disk.h"

namespace tovmir {
namespace {

std::string Length16(const std::string& text) { return BytesOf<uint16_t>(text.size()); }
std::string Length32(const std::string& text) { return BytesOf<uint32_t>(text.size()); }

}  // namespace

std::string StoredIndex::Bytes(int version) const {
  std::string table(16 * outputs.size(), '\0');
  // Put does not cut: a name of more than 16 bytes would run into the next slot, or lengthen the
  // table at its end.
  for (size_t i = 0; i < outputs.size(); ++i) Put(table, 16 * i, outputs[i]);

  std::string fixed(1990, '\0');
  Put(fixed, 2, BytesOf(type));
  Put(fixed, 8, name);
  // The one parameter: its count in byte 87, its name from 88, its default from 88 + 17 = 105.
  Put(fixed, 87, "\1N");
  Put(fixed, 88 + 17, BytesOf(2.0));
  // The count covers every output, but only sixteen names fit here. With 17 outputs the last name
  // stands only in the table that version 2 appends.
  Put(fixed, 892, BytesOf<uint8_t>(outputs.size()) + table.substr(0, 16 * 16));
  Put(fixed, 1293, BytesOf(flags));
  // The lengths go formula, wizard, comment, while the texts below go formula, comment, wizard.
  Put(fixed, 1299, Length16(formula) + Length16(wizard) + Length16(comment));
  return fixed + formula + comment + wizard + (version == 2 ? table : "");
}

std::string StoredFile(const std::string& magic, const std::vector<std::string>& records) {
  std::string bytes = magic + BytesOf<uint32_t>(records.size());
  for (const std::string& record : records) bytes += record;
  return bytes;
}

std::string StoredSet(const std::string& name, uint16_t flags, double dailyValue) {
  std::string bytes(11860, '\0');
  Put(bytes, 0, name);
  Put(bytes, 17, BytesOf(flags) + "\1");
  for (int period = 0; period < 20; ++period) {
    // Only period 7, at 20 + 37 * 7 = 279, gets a 0 and then the value; the other periods get a 1
    // and no value.
    Put(bytes, 20 + 37 * period, period == 7 ? BytesOf(0) + BytesOf(dailyValue) : BytesOf(1));
  }
  return bytes;
}

std::string StoredCustFunction(const std::string& name, const std::string& body) {
  std::string bytes(904, '\0');
  Put(bytes, 0, name);
  Put(bytes, 32, Length32(body));
  Put(bytes, 40, BytesOf(2));
  Put(bytes, 44, "K");
  Put(bytes, 60, "X");
  Put(bytes, 300, "\1\2");
  Put(bytes, 316, "\2brief");
  Put(bytes, 381, "usage");
  return bytes + body;
}

std::string StoredDllFunction(const std::string& module, const std::string& function,
                              bool isSystem) {
  std::string bytes(676, '\0');
  Put(bytes, 0, module);
  Put(bytes, 32, function);
  Put(bytes, 64, "\2\2\1\3");
  Put(bytes, 82, "brief");
  Put(bytes, 146, "usage");
  Put(bytes, 668, BytesOf<uint32_t>(isSystem) + "r");
  return (isSystem ? "DLLFUNC001" : "USRFUNC001") + bytes;
}

std::string StoredDescription(const std::string& name, uint8_t category, const std::string& text) {
  std::string bytes(136, '\0');
  Put(bytes, 0, BytesOf(category) + "\2" + BytesOf<uint16_t>(5609) + name);
  Put(bytes, 68, "brief");
  Put(bytes, 132, "r");
  return bytes + Length32(text) + text;
}

std::string Enciphered(const FileCipher& cipher, const std::string& plain) {
  FakeDisk disk;
  disk.files["plain"] = plain;
  EXPECT_TRUE(cipher.EncryptFile("plain", "container"));
  return disk.files["container"];
}

std::optional<std::string> Deciphered(const FileCipher& cipher, const std::string& container) {
  FakeDisk disk;
  disk.files["container"] = container;
  if (!cipher.DecryptFile("container", "plain")) return std::nullopt;
  return disk.files["plain"];
}

}  // namespace tovmir
