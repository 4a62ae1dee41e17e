// What a page's save came to: the function manager says "添加成功！" and clears the page only when
// the files were written.
#pragma once

namespace tovmir::ui {

enum class SaveOutcome {
  kRefused,   // nothing was stored; the user has been told why, or said No
  kSaved,     // stored and written to its files
  kNotSaved,  // stored, but its files could not be written; the user has not been told yet
};

}  // namespace tovmir::ui
