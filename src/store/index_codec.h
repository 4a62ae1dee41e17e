// An indicator record as every file holds it: the 1990 bytes of its 32-bit layout, then its
// formula, comment and wizard text, and from version 2 on the names of its outputs.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "store/owned_record.h"

namespace tovmir {

// Where a stored record has its output names.
enum class OutputNames { kInFixedPart, kInTable };

// Null when the file ends inside the record. Nothing else is checked: see IsValid.
std::unique_ptr<OwnedRecord> ReadIndexRecord(InputFile& in, OutputNames names);

// With the table of names. The record's texts and names must be there, as an OwnedRecord's are.
[[nodiscard]] bool WriteIndexRecord(OutputFile& out, const tag_INDEXINFO& rec);

}  // namespace tovmir
