// What the formula editor's OK and Save-As leave in the store and its files.
#include "ui/editor_store.h"

#include "support/store_fixture.h"

namespace tovmir::ui {
namespace {

using testing::ElementsAre;

class EditorStoreTest : public StoreTest {
 protected:
  // Each test begins with a started store. Where a test calls Start() again, the checks after it
  // look at what was saved and not at what was left in memory.
  EditorStoreTest() { Start(); }

  // A record as the editor fills it: texts and output names in buffers of the editor's own.
  struct Edited {
    // The record points into this object's own strings and names, so it is valid only while the
    // object lives, and a copy would still point into the original. Whoever changes the formula
    // afterwards must set its pointer and length again.
    explicit Edited(const std::string& name, const std::string& text = "A:C*N;B:C;") {
      SetField(info.name, name);
      info.type = kTypeIndicator;
      info.drawStyle = kStyleOwnPane;
      info.groupId = kOtherGroupId;
      AddNumber("N", 2);
      AddNumber("M", 3);
      formula = text;
      info.formula = this->formula.c_str();
      info.formulaLength = static_cast<uint16_t>(formula.size());
      info.comment = comment.c_str();
      info.commentLength = static_cast<uint16_t>(comment.size());
      info.outputCount = 2;
      SetField(names[0], "A");
      SetField(names[1], "B");
      info.outputNames = names;
    }

    void AddNumber(const char* name, double value) {
      tag_INDEXPARAM& param = info.params[info.paramCount++];
      SetField(param.name, name);
      param.type = kParamNumber;
      param.number = {value, 0, 100, 1};
    }

    tag_INDEXINFO info = {};
    std::string formula;
    std::string comment = "about";
    OutputName names[kMaxOutputs] = {};
  };

  // Gives the record's parameter `param` the value 100 * param + period in every period.
  void SetValues(const std::string& name, int param) {
    tag_ParaSet* const set = store.FindParaSet(name);
    // ASSERT leaves only this helper, not the test that called it. The values are written straight
    // into the store's set and reach the files with the next StoreIndex.
    ASSERT_NE(set, nullptr);
    for (int period = 0; period < kPeriodSlots; ++period) {
      set->slots[param][period] = {0, {100.0 * param + period}};
    }
  }

  // Each period's value of the parameter, or -1 where it has its default.
  std::vector<double> Values(const std::string& name, int param) const {
    const tag_INDEXINFO* const rec = store.FindIndexByName(name);
    // Also checks that the record is linked to the very set that the store finds under its name,
    // since a rename has to keep both in step.
    EXPECT_TRUE(rec && rec->paraSet && rec->paraSet == store.FindParaSet(name)) << name;
    std::vector<double> values;
    // EXPECT does not stop the function, so this return prevents a null dereference. The empty
    // list then fails the caller's comparison as well.
    if (!rec || !rec->paraSet) return values;
    for (const tag_PARAVALUE& slot : rec->paraSet->slots[param]) {
      values.push_back(slot.useDefault ? -1 : slot.number);
    }
    return values;
  }

  // What SetValues leaves for a parameter: Periods(0) for slot 0, Periods(100) for slot 1. Values
  // that are found in another slot can so be traced to where they came from.
  static std::vector<double> Periods(double first) {
    std::vector<double> values;
    for (int period = 0; period < kPeriodSlots; ++period) values.push_back(first + period);
    return values;
  }

  // -1 cannot be mistaken for a stored value, because those of SetValues start at 0.
  const std::vector<double> kDefaults = std::vector<double>(kPeriodSlots, -1);
};

TEST_F(EditorStoreTest, ANewRecordIsCopiedWithASetOfDefaultsAndSaved) {
  StoreResult result;
  {
    // The editor's object is gone before the checks, so the texts and names read below must be the
    // store's own copies. The number 0 asks for a new record.
    const Edited edited("NEW");
    result = StoreIndex(store, edited.info, 0);
  }
  ASSERT_NE(result.record, nullptr);
  EXPECT_TRUE(result.saved);
  EXPECT_EQ(result.record, store.FindIndexByName("NEW"));
  // Numbers count from 1, so a record just added has the number of the last one.
  EXPECT_EQ(+result.record->number, store.GetIndexCount());
  EXPECT_STREQ(result.record->formula, "A:C*N;B:C;");
  EXPECT_STREQ(result.record->comment, "about");
  EXPECT_STREQ(result.record->outputNames[1], "B");
  // Goes through all slots, not only the two in use, so that a parameter added later also starts
  // with its default.
  for (int param = 0; param < kMaxParams; ++param) EXPECT_EQ(Values("NEW", param), kDefaults);

  Start();
  const tag_INDEXINFO* const loaded = store.FindIndexByName("NEW");
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->formula, "A:C*N;B:C;");
  EXPECT_EQ(Values("NEW", 1), kDefaults);
}

TEST_F(EditorStoreTest, AParameterThatChangesItsTypeGetsItsDefaultInEveryPeriod) {
  Edited edited("IND");
  tag_INDEXINFO* const rec = StoreIndex(store, edited.info, 0).record;
  ASSERT_NE(rec, nullptr);
  SetValues("IND", 0);
  SetValues("IND", 1);

  // M keeps its name and slot; the new type alone makes its stored values meaningless, so they
  // must not be carried over.
  edited.info.params[1].type = kParamText;
  SetField(edited.info.params[1].defaultText, "text");
  edited.formula = "A:C*N;";
  // The assignment may have moved the string's buffer, so the pointer is taken anew; the length is
  // that of "A:C*N;".
  edited.info.formula = edited.formula.c_str();
  edited.info.formulaLength = 6;
  const StoreResult result = StoreIndex(store, edited.info, rec->number);
  EXPECT_EQ(result.record, rec);  // in place: hosts keep its address
  EXPECT_TRUE(result.saved);
  EXPECT_EQ(Values("IND", 0), Periods(0));
  EXPECT_EQ(Values("IND", 1), kDefaults);
  EXPECT_STREQ(rec->formula, "A:C*N;");
  EXPECT_NE(+rec->formula, +edited.info.formula);
  EXPECT_EQ(+rec->params[1].type, kParamText);

  Start();
  EXPECT_EQ(Values("IND", 0), Periods(0));
  EXPECT_EQ(Values("IND", 1), kDefaults);
}

TEST_F(EditorStoreTest, ARenameTakesTheValuesAlongAndTheyFollowTheirParameter) {
  Edited edited("OLD");
  tag_INDEXINFO* const rec = StoreIndex(store, edited.info, 0).record;
  ASSERT_NE(rec, nullptr);
  const Edited other("OTHER");
  ASSERT_NE(StoreIndex(store, other.info, 0).record, nullptr);
  SetValues("OLD", 0);
  SetValues("OLD", 1);

  // N is removed, M moves up, and a new one follows.
  SetField(edited.info.name, "NEW");
  // N, M becomes M, M and then, with the next line, M, X. The count stays 2. M's values, 100 and
  // up, are expected in slot 0 afterwards, and X has only defaults.
  edited.info.params[0] = edited.info.params[1];
  SetField(edited.info.params[1].name, "X");
  const StoreResult result = StoreIndex(store, edited.info, rec->number);
  EXPECT_EQ(result.record, rec);
  EXPECT_EQ(store.FindIndexByName("OLD"), nullptr);
  EXPECT_EQ(store.FindParaSet("OLD"), nullptr);
  EXPECT_EQ(store.FindIndexByName("NEW"), rec);
  EXPECT_EQ(Values("NEW", 0), Periods(100));
  EXPECT_EQ(Values("NEW", 1), kDefaults);
  // The renamed record keeps its place before OTHER; a removal followed by an addition would have
  // put it last.
  EXPECT_THAT(Names(), ElementsAre("NEW", "OTHER"));

  Start();
  EXPECT_EQ(store.FindParaSet("OLD"), nullptr);
  EXPECT_EQ(Values("NEW", 0), Periods(100));
}

TEST_F(EditorStoreTest, RefusesWithNothingChangedWhatTheStoreCannotHold) {
  const Edited a("A"), b("B");
  ASSERT_NE(StoreIndex(store, a.info, 0).record, nullptr);
  tag_INDEXINFO* const rec = StoreIndex(store, b.info, 0).record;
  ASSERT_NE(rec, nullptr);
  // A copy of all files, compared at the end to show that a refused record is not even partly
  // written.
  const auto files = disk.files;

  Edited renamed("A"), unnamed(""), deleted("C"), newA("A");
  deleted.info.flags = kFlagDeleted;
  const struct {
    const char* what;
    const tag_INDEXINFO& edited;
    int number;
  } kCases[] = {
      {"the name of another", renamed.info, rec->number},
      {"a new one of the same name", newA.info, 0},
      {"no name", unnamed.info, rec->number},
      {"deleted", deleted.info, 0},
      {"no such record", b.info, 99},
  };
  // A null record is the refusal, and nothing counts as saved then. The checks after the loop
  // cover the catalogue, the parameter sets and the files.
  for (const auto& [what, edited, number] : kCases) {
    const StoreResult result = StoreIndex(store, edited, number);
    EXPECT_EQ(result.record, nullptr) << what;
    EXPECT_FALSE(result.saved) << what;
  }
  EXPECT_THAT(Names(), ElementsAre("A", "B"));
  EXPECT_EQ(store.FindIndexByName("B"), rec);
  EXPECT_NE(store.FindParaSet("B"), nullptr);
  EXPECT_EQ(disk.files, files);

  // Its own name is no duplicate.
  EXPECT_EQ(StoreIndex(store, b.info, rec->number).record, rec);
}

TEST_F(EditorStoreTest, SaysWhenTheFilesWereNotWritten) {
  const Edited edited("NEW");
  disk.FailAt(0, true);
  // The result has two separate answers: the record tells whether the store took the change, and
  // the flag whether it reached the files. A caller that looks at the record alone would miss this
  // failure.
  const StoreResult result = StoreIndex(store, edited.info, 0);
  EXPECT_NE(result.record, nullptr);  // the catalogue has it, for the next save
  EXPECT_FALSE(result.saved);
  EXPECT_FALSE(messages.Take().empty());
}

}  // namespace
}  // namespace tovmir::ui
