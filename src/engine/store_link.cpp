#include "engine/store_link.h"

namespace tovmir {
namespace {

const StoreLink* g_storeLink = nullptr;

}  // namespace

void SetStoreLink(const StoreLink* link) { g_storeLink = link; }

const StoreLink* GetStoreLink() { return g_storeLink; }

}  // namespace tovmir
