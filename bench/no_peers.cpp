// A build without the peers' sources: no row has a counterpart.
#include "peers.h"

namespace peers {

Call CallFor(Library, std::string_view) { return nullptr; }

}  // namespace peers
