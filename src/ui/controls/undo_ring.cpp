#include "ui/controls/undo_ring.h"

#include <algorithm>

namespace tovmir::ui {
namespace {

// The selection clamped to the text: a rich edit may select its final paragraph mark as well.
struct Range {
  int start;
  int end;
};

Range Clamped(const EditState& state) {
  const int size = static_cast<int>(state.text.size());
  const int start = std::clamp(std::min(state.selStart, state.selEnd), 0, size);
  const int end = std::clamp(std::max(state.selStart, state.selEnd), 0, size);
  return {start, end};
}

std::wstring Slice(std::wstring_view flat, int start, int end) {
  return WithCrLf(flat.substr(start, end - start));
}

UNDOINFO Record(int type, int position, std::wstring removed, std::wstring inserted) {
  return {type, position, std::move(removed), std::move(inserted)};
}

std::optional<UNDOINFO> BackspaceRecord(const EditState& before) {
  const Range selection = Clamped(before);
  if (selection.start != selection.end) {
    return Record(kUndoCut, selection.start, Slice(before.text, selection.start, selection.end),
                  {});
  }
  // Whatever stands before the caret, a Chinese character, a tab or a line break, is one position.
  if (selection.start == 0) return std::nullopt;
  return Record(kUndoDeleteBackward, selection.start - 1,
                Slice(before.text, selection.start - 1, selection.start), {});
}

std::optional<UNDOINFO> DeleteRecord(const EditState& before) {
  const Range selection = Clamped(before);
  if (selection.start != selection.end) {
    return Record(kUndoCut, selection.start, Slice(before.text, selection.start, selection.end),
                  {});
  }
  if (selection.start >= static_cast<int>(before.text.size())) return std::nullopt;
  return Record(kUndoDeleteForward, selection.start,
                Slice(before.text, selection.start, selection.start + 1), {});
}

}  // namespace

void UndoRing::Push(UNDOINFO record) {
  m_current = (m_current + 1) % kSlots;
  m_touched = m_top = m_current;
  if (m_current == m_base) m_base = (m_base + 1) % kSlots;
  m_slots[m_current] = std::move(record);
}

void UndoRing::AddUndo(UNDOINFO record) {
  if (UNDOINFO* newest = CanUndo() ? &m_slots[m_current] : nullptr; newest) {
    if (record.type == kUndoDeleteForward && newest->type == kUndoDeleteForward &&
        newest->position == record.position) {
      newest->removed += record.removed;
      return;
    }
    if (record.type == kUndoDeleteBackward && newest->type == kUndoDeleteBackward &&
        newest->position == record.position + 1) {
      newest->removed.insert(0, record.removed);
      newest->position = record.position;
      return;
    }
  }
  Push(std::move(record));
}

std::optional<UNDOINFO> UndoRing::Pop() {
  if (!CanUndo()) return std::nullopt;
  m_touched = m_current;
  UNDOINFO record = m_slots[m_current];
  m_current = m_current == 0 ? kSlots - 1 : m_current - 1;
  return record;
}

std::wstring FlattenLineBreaks(std::wstring_view text) {
  std::wstring flat;
  flat.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      flat += L'\n';
    } else {
      flat += text[i];
    }
  }
  return flat;
}

std::wstring WithCrLf(std::wstring_view flat) {
  std::wstring text;
  text.reserve(flat.size());
  for (wchar_t c : flat) {
    if (c == L'\n') text += L'\r';
    text += c;
  }
  return text;
}

int PositionCount(std::wstring_view text) {
  return static_cast<int>(FlattenLineBreaks(text).size());
}

std::optional<UNDOINFO> PlannedRecord(const EditInput& input, const EditState& before,
                                      const EditState& after) {
  const Range selection = Clamped(before);
  std::optional<UNDOINFO> record;
  switch (input.kind) {
    case EditKind::kDelete:
      record = DeleteRecord(before);
      break;
    case EditKind::kBackspace:
      record = BackspaceRecord(before);
      break;
    case EditKind::kTyped: {
      const int caret = Clamped(after).start;
      if (caret < selection.start) break;
      record =
          Record(kUndoTyped, selection.start, Slice(before.text, selection.start, selection.end),
                 Slice(after.text, selection.start, caret));
      break;
    }
    case EditKind::kReplace:
      record =
          Record(input.type, selection.start, Slice(before.text, selection.start, selection.end),
                 WithCrLf(FlattenLineBreaks(input.text)));
      break;
    case EditKind::kOther:
      break;
  }
  if (record && record->removed.empty() && record->inserted.empty()) return std::nullopt;
  return record;
}

std::wstring ApplyRecord(std::wstring_view flat, const UNDOINFO& record) {
  const int size = static_cast<int>(flat.size());
  const int start = std::clamp(record.position, 0, size);
  const int end = std::clamp(start + PositionCount(record.removed), start, size);
  std::wstring text(flat.substr(0, start));
  text += FlattenLineBreaks(record.inserted);
  text += flat.substr(end);
  return text;
}

std::optional<UNDOINFO> RecordFor(const EditInput& input, const EditState& before,
                                  const EditState& after) {
  if (std::optional<UNDOINFO> planned = PlannedRecord(input, before, after);
      planned && ApplyRecord(before.text, *planned) == after.text) {
    return planned;
  }
  if (before.text == after.text) return std::nullopt;

  // The change as it happened: the part between what the texts share at both ends.
  const std::wstring_view was = before.text;
  const std::wstring_view is = after.text;
  size_t prefix = 0;
  while (prefix < was.size() && prefix < is.size() && was[prefix] == is[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < was.size() - prefix && suffix < is.size() - prefix &&
         was[was.size() - 1 - suffix] == is[is.size() - 1 - suffix]) {
    ++suffix;
  }
  const int start = static_cast<int>(prefix);
  UNDOINFO record =
      Record(kUndoInsert, start, Slice(was, start, static_cast<int>(was.size() - suffix)),
             Slice(is, start, static_cast<int>(is.size() - suffix)));
  // Never a Delete or Backspace type: those merge on the assumption of their own rules.
  if (input.kind == EditKind::kTyped) {
    record.type = kUndoTyped;
  } else if (record.inserted.empty()) {
    record.type = kUndoCut;
  }
  return record;
}

}  // namespace tovmir::ui
