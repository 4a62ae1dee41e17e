#include "store/index_codec.h"

#include <cstddef>
#include <cstring>

#include "store/file_io.h"

namespace tovmir {
namespace {

constexpr size_t kStoredSize = 1990;
constexpr size_t kStoredPointerSize = 4;

constexpr size_t kPointerOffsets[] = {
    offsetof(tag_INDEXINFO, paraSet), offsetof(tag_INDEXINFO, formula),
    offsetof(tag_INDEXINFO, wizard), offsetof(tag_INDEXINFO, comment),
    offsetof(tag_INDEXINFO, outputNames)};

static_assert(sizeof(tag_INDEXINFO) ==
              kStoredSize + std::size(kPointerOffsets) * (sizeof(void*) - kStoredPointerSize));

// Calls copy(bytes in the record, bytes in the stored form, size) for each stretch between the
// pointers, which mean nothing in a file.
template <class Copy>
void ForEachStretch(tag_INDEXINFO& rec, char* stored, Copy copy) {
  char* const bytes = reinterpret_cast<char*>(&rec);
  size_t from = 0;
  for (const size_t pointer : kPointerOffsets) {
    copy(bytes + from, stored, pointer - from);
    stored += pointer - from + kStoredPointerSize;
    from = pointer + sizeof(void*);
  }
  copy(bytes + from, stored, sizeof rec - from);
}

}  // namespace

std::unique_ptr<OwnedRecord> ReadIndexRecord(InputFile& in, OutputNames names) {
  char stored[kStoredSize];
  if (!ReadValue(in, stored)) return nullptr;
  auto record = std::make_unique<OwnedRecord>();
  tag_INDEXINFO& rec = record->Info();
  ForEachStretch(rec, stored,
                 [](char* to, const char* from, size_t size) { std::memcpy(to, from, size); });

  std::string formula, comment, wizard;
  if (!ReadText(in, rec.formulaLength, formula) || !ReadText(in, rec.commentLength, comment) ||
      !ReadText(in, rec.wizardLength, wizard) ||
      !record->SetTexts(std::move(formula), std::move(wizard), std::move(comment))) {
    return nullptr;
  }

  const size_t namesSize = rec.outputCount * sizeof(OutputName);
  if (names == OutputNames::kInFixedPart) {
    std::memcpy(rec.outputNames, rec.firstOutputNames,
                std::min(namesSize, sizeof rec.firstOutputNames));
  } else if (!in.Read(rec.outputNames, namesSize)) {
    return nullptr;
  }
  return record;
}

bool WriteIndexRecord(OutputFile& out, const tag_INDEXINFO& rec) {
  // A calculation may be writing what it compiled into the record. The output count is taken once,
  // so that the table has the length that the fixed part states.
  tag_INDEXINFO copy = rec;
  std::string stored(kStoredSize, '\0');
  ForEachStretch(copy, stored.data(),
                 [](const char* from, char* to, size_t size) { std::memcpy(to, from, size); });
  stored.append(copy.formula, copy.formulaLength);
  stored.append(copy.comment, copy.commentLength);
  stored.append(copy.wizard, copy.wizardLength);
  stored.append(reinterpret_cast<const char*>(copy.outputNames),
                copy.outputCount * sizeof(OutputName));
  return out.Write(stored);
}

}  // namespace tovmir
