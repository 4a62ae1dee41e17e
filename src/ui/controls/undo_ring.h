// The undo ring of the self-painted rich edit and the rules by which its edits are recorded. A
// record names the change at a character position of the control, where a line break counts as one
// character; its texts keep a line break as CR LF.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tovmir::ui {

enum UndoType : int {
  kUndoEmpty = -1,
  kUndoCut = 1,             // a cut or a deleted selection
  kUndoInsert = 2,          // an inserted text, replacing the selection
  kUndoDeleteForward = 3,   // Delete without a selection
  kUndoDeleteBackward = 4,  // Backspace without a selection
  kUndoTyped = 5,           // a typed character or an IME result
};

struct UNDOINFO {
  int type = kUndoEmpty;
  int position = 0;
  std::wstring removed;
  std::wstring inserted;
};

class UndoRing {
 public:
  static constexpr int kSlots = 30;

  // Merges a run of Delete presses at one place, and of Backspace presses towards the start, into
  // one record; anything else becomes the newest record, dropping the oldest of a full ring.
  void AddUndo(UNDOINFO record);
  // The newest record, taken out of the ring; none when it is empty.
  std::optional<UNDOINFO> Pop();
  bool CanUndo() const { return m_current != m_base; }
  void Clear() { *this = UndoRing(); }

 private:
  void Push(UNDOINFO record);

  std::array<UNDOINFO, kSlots> m_slots;
  int m_current = 0;  // the slot of the newest record
  int m_base = 0;     // the slot before the oldest record
  int m_touched = 0;
  int m_top = 0;
};

// The control's text as positions count it: CR LF and a lone CR become one line feed.
std::wstring FlattenLineBreaks(std::wstring_view text);
// Every line feed of a flattened text as CR LF, the form in which records keep a line break.
std::wstring WithCrLf(std::wstring_view flat);
// How many positions a record's text takes in the control.
int PositionCount(std::wstring_view text);

// The control's text (flattened) and selection at one moment.
struct EditState {
  std::wstring_view text;
  int selStart = 0;
  int selEnd = 0;
};

enum class EditKind {
  kDelete,     // the Delete key
  kBackspace,  // the Backspace key
  kTyped,      // a typed character
  kReplace,    // the selection replaced by `text`, recorded with `type`
  kOther,      // anything else that may change the text
};

struct EditInput {
  EditInput(EditKind inputKind, int recordType = kUndoInsert, std::wstring_view inputText = {})
      : kind(inputKind), type(recordType), text(inputText) {}
  EditKind kind;
  int type;
  std::wstring_view text;
};

// The record that the rules make for the input, from the state before it (and, for a typed
// character, the caret after it); none when the input makes none or changes nothing.
std::optional<UNDOINFO> PlannedRecord(const EditInput& input, const EditState& before,
                                      const EditState& after);
// The flattened text after the change that `record` describes.
std::wstring ApplyRecord(std::wstring_view flat, const UNDOINFO& record);
// What the ring is given for an input: its planned record when that describes the change that
// happened, otherwise the change itself, so that no change goes unrecorded and every older record
// stays at its true position. None when the text did not change.
std::optional<UNDOINFO> RecordFor(const EditInput& input, const EditState& before,
                                  const EditState& after);

}  // namespace tovmir::ui
