// What the fuzz targets share: a library loaded from a disk in memory, and calculations over a few
// bar shapes through CalcInterface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "support/chart.h"
#include "support/fake_disk.h"
#include "support/stored_bytes.h"

namespace tovmir::fuzz {

constexpr int kCapacity = 200;

inline const std::string kSysDir = "C:\\fuzz\\sys";
inline const std::string kUserDir = "C:\\fuzz\\user";

inline std::string SysFile(std::string_view name) { return kSysDir + '\\' + std::string(name); }
inline std::string UserFile(std::string_view name) { return kUserDir + '\\' + std::string(name); }

// The first byte of an input chooses; the rest is the content.
struct Input {
  uint8_t choice = 0;
  std::string body;
};
Input Split(const uint8_t* data, size_t size);

// Whether the text holds a loop that may run long or for ever: any WHILE, and a FOR unless it runs
// between numbers written in the text, nothing else in the text assigns to its counter, and all the
// FORs of the text together make at most a thousand passes. The targets compile such texts but do
// not calculate them.
bool HasLoop(const std::string& text);

// A disk with the three system indicator files, empty, and nothing else.
class StoreDisk {
 public:
  StoreDisk();

  void Put(const std::string& path, const std::string& bytes) { disk.files[path] = bytes; }

  // CalcInterface's Init on this disk, in system-edit mode, and UnInit at the end of the scope.
  void Load();
  void Unload();
  ~StoreDisk() { Unload(); }

  FakeDisk disk;
  MessageLog messages;

 private:
  bool m_loaded = false;
};

// Calculates with Calc, and then with UpdateCalc after a tick, a new bar, a window that moved on
// and fewer bars. `calc(chart, update)` makes one call. Each of the shapes has its own output
// array.
void OverBarShapes(const std::function<void(Chart& chart, bool update)>& calc);

// The store as its files would hold it: every record that is not deleted, in the order of their
// numbers, every parameter set, the user and plug-in functions and the descriptions.
std::string CatalogueBytes();

// Saves the store, loads it again from what was saved, and stops the run when anything was
// lost or changed on the way.
void CheckSavedWhole(StoreDisk& store);

// Every record of the catalogue, through the same shapes, when it has no loop.
void CalculateCatalogue();

}  // namespace tovmir::fuzz
