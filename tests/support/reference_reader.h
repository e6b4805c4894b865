#pragma once

#include "store/data_file.h"

// The reader the program's data-file reader is proven against (reference_reader.cpp): it reads as
// sigil::readDataFile does, with the same arguments and results.
namespace sigil::reference {

ReadResult readDataFile(QByteArray bytes, Store& store, ReadMode mode, const ShapeCheck& shape = {});

} // namespace sigil::reference
