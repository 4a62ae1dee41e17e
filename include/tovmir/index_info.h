// The indicator record and its parameter values. These layouts are also the library's file format.
// Every text is GBK.
#pragma once

#include "tovmir/abi.h"

namespace tovmir {

constexpr int kMaxParams = 16;
constexpr int kPeriodSlots = 20;  // host period codes that can have parameter values of their own
constexpr int kMaxOutputs = 256;
constexpr int kInlineOutputNames = 16;
constexpr int kOutputNameSize = 16;
constexpr int kMaxDividers = 4;
constexpr int kMaxRefLines = 7;
constexpr int kMaxReferences = 16;
constexpr int kOtherGroupId = 99;      // of the last group of every type
constexpr int kMaxTextLength = 65535;  // a record holds the lengths of its texts in 16 bits

enum IndexType : uint16_t {
  kTypeIndicator = 1,
  kTypeCondition = 2,
  kTypeTradingSystem = 4,
  kTypeColorKLine = 8,
};

enum IndexOption : uint16_t { kOptionDrawLines = 0x01 };

enum IndexDrawStyle : uint16_t {
  kStyleOwnPane = 1,
  kStyleOverlay = 2,
  kStyleMainChart = 3,
  kStyleScaledOverlay = 4,
};

enum IndexScope : uint16_t {
  kScopeStocks = 0x01,
  kScopeFutures = 0x02,
  kScopeForex = 0x04,
  kScopeIndexes = 0x08,
};

enum IndexFlag : uint16_t {
  kFlagSystem = 0x01,
  kFlagPassword = 0x02,
  kFlagDeleted = 0x04,
  kFlagCompileError = 0x08,
  kFlagHidden = 0x10,
  kFlagProtected = 0x20,
};

enum DataNeed : uint32_t {
  kNeedsFundFlow = 0x01,
  kNeedsIndexBars = 0x02,
  kNeedsFinance = 0x04,
  kNeedsQuote = 0x08,
};

enum VisibleRangeBit : uint32_t { kUsesVisibleRange = 0x01 };

// The host's period codes.
enum Period : uint16_t {
  kPeriod1Minute,
  kPeriod3Minutes,
  kPeriod5Minutes,
  kPeriod15Minutes,
  kPeriod30Minutes,
  kPeriod60Minutes,
  kPeriodMultiMinute,
  kPeriodDay,
  kPeriodWeek,
  kPeriodMonth,
  kPeriodMultiDay,
  kPeriodQuarter,
  kPeriodYear,
  kPeriodIntraday,
  kPeriod120Minutes,
  kPeriod240Minutes,
  kPeriodCount,
};

enum PeriodState : uint8_t { kPeriodAvailable = 0, kPeriodDefault = 1, kPeriodUnavailable = 2 };

enum ParamType : uint8_t { kParamNumber = 0, kParamText = 1 };

using OutputName = char[kOutputNameSize];

}  // namespace tovmir

#pragma pack(push, 1)

struct tag_PARAMRANGE {
  double defaultValue;
  double minimum;
  double maximum;
  double step;
};

// The definition of one parameter.
struct tag_INDEXPARAM {
  char name[16];  // upper case
  uint8_t type;   // ParamType
  union {
    tag_PARAMRANGE number;
    char defaultText[32];
  };
  uint8_t spare;
};

// Another security that the formula reads.
struct tag_INDEXREF {
  uint16_t market;  // 0xFFFF: known by its code alone
  char code[30];
  uint16_t period;  // 0xFFFF: the formula's own
};

// The value of one parameter for one period.
struct tag_PARAVALUE {
  uint32_t useDefault;  // nonzero: the definition's default holds, not this slot
  union {
    double number;
    char text[33];
  };
};

struct tag_ParaSet {
  char name[17];  // the record's
  uint16_t flags;
  uint8_t paramCount;
  tag_PARAVALUE slots[tovmir::kMaxParams][tovmir::kPeriodSlots];
};

// A plain copy shares the texts, the name buffer and the parameter set of the record it came from.
// A calculation writes what the compiler found back into the record it is given.
struct tag_INDEXINFO {
  uint16_t number;   // in the catalogue; 0 outside it
  uint16_t type;     // IndexType
  uint16_t options;  // IndexOption
  uint16_t groupId;
  char name[17];
  char shortcut[9];
  char description[51];
  uint16_t drawStyle;  // IndexDrawStyle
  uint8_t paramCount;
  tag_INDEXPARAM params[tovmir::kMaxParams];
  tag_ParaSet* paraSet;  // not owned; null: every parameter has its default
  uint8_t outputCount;   // 255 also for a formula with 256 lines
  tovmir::OutputName firstOutputNames[tovmir::kInlineOutputNames];
  uint8_t dividerCount;
  double dividers[tovmir::kMaxDividers];
  uint8_t refLineCount;
  double refLines[tovmir::kMaxRefLines];
  char passwordDigest[32];                     // MD5 in lower-case hexadecimal, not terminated
  uint8_t periodStates[tovmir::kPeriodCount];  // PeriodState
  uint8_t unused1[4];
  uint16_t scope;      // IndexScope
  uint16_t flags;      // IndexFlag
  uint32_t dataNeeds;  // DataNeed
  uint16_t formulaLength;
  uint16_t wizardLength;
  uint16_t commentLength;
  const char* formula;
  const char* wizard;
  const char* comment;
  uint16_t editorWord;
  char editorText[62];
  uint8_t referenceCount;
  tag_INDEXREF references[tovmir::kMaxReferences];
  uint8_t reserved;
  tovmir::OutputName* outputNames;  // kMaxOutputs names, or null
  uint32_t visibleRange;            // VisibleRangeBit
  uint8_t unused2[55];
};

#pragma pack(pop)

TOVMIR_PIN_SIZE(tag_PARAMRANGE, 32);
TOVMIR_PIN_OFFSET(tag_PARAMRANGE, defaultValue, 0);
TOVMIR_PIN_OFFSET(tag_PARAMRANGE, minimum, 8);
TOVMIR_PIN_OFFSET(tag_PARAMRANGE, maximum, 16);
TOVMIR_PIN_OFFSET(tag_PARAMRANGE, step, 24);

TOVMIR_PIN_SIZE(tag_INDEXPARAM, 50);
TOVMIR_PIN_OFFSET(tag_INDEXPARAM, name, 0);
TOVMIR_PIN_OFFSET(tag_INDEXPARAM, type, 16);
TOVMIR_PIN_OFFSET(tag_INDEXPARAM, number, 17);
TOVMIR_PIN_OFFSET(tag_INDEXPARAM, defaultText, 17);
TOVMIR_PIN_OFFSET(tag_INDEXPARAM, spare, 49);

TOVMIR_PIN_SIZE(tag_INDEXREF, 34);
TOVMIR_PIN_OFFSET(tag_INDEXREF, market, 0);
TOVMIR_PIN_OFFSET(tag_INDEXREF, code, 2);
TOVMIR_PIN_OFFSET(tag_INDEXREF, period, 32);

TOVMIR_PIN_SIZE(tag_PARAVALUE, 37);
TOVMIR_PIN_OFFSET(tag_PARAVALUE, useDefault, 0);
TOVMIR_PIN_OFFSET(tag_PARAVALUE, number, 4);
TOVMIR_PIN_OFFSET(tag_PARAVALUE, text, 4);

TOVMIR_PIN_SIZE(tag_ParaSet, 11860);
TOVMIR_PIN_OFFSET(tag_ParaSet, name, 0);
TOVMIR_PIN_OFFSET(tag_ParaSet, flags, 17);
TOVMIR_PIN_OFFSET(tag_ParaSet, paramCount, 19);
TOVMIR_PIN_OFFSET(tag_ParaSet, slots, 20);

TOVMIR_PIN_SIZE(tag_INDEXINFO, 1990);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, number, 0);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, type, 2);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, options, 4);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, groupId, 6);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, name, 8);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, shortcut, 25);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, description, 34);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, drawStyle, 85);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, paramCount, 87);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, params, 88);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, paraSet, 888);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, outputCount, 892);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, firstOutputNames, 893);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, dividerCount, 1149);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, dividers, 1150);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, refLineCount, 1182);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, refLines, 1183);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, passwordDigest, 1239);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, periodStates, 1271);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, unused1, 1287);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, scope, 1291);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, flags, 1293);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, dataNeeds, 1295);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, formulaLength, 1299);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, wizardLength, 1301);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, commentLength, 1303);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, formula, 1305);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, wizard, 1309);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, comment, 1313);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, editorWord, 1317);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, editorText, 1319);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, referenceCount, 1381);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, references, 1382);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, reserved, 1926);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, outputNames, 1927);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, visibleRange, 1931);
TOVMIR_PIN_OFFSET(tag_INDEXINFO, unused2, 1935);
