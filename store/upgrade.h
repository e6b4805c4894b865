#pragma once

#include "store/table.h"

namespace sigil {

// Brings a store read from an older data file to the current shape, in memory only: files from
// before the digest columns get the five digest columns (only when SHA1 itself is missing, and
// then all five together), and a file without a custom recipe gets an empty one.
void upgradeStore(Store& store);

} // namespace sigil
