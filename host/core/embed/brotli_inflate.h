#pragma once

#include <vector>

#include "embed/embedded_table.h"
#include "result.h"

namespace velmora::embed {

// Decompresses one table entry; an entry whose bytes do not inflate to the
// recorded size is reported as an error rather than served short.
Result<std::vector<unsigned char>> inflate(const EmbeddedFile& file);

}  // namespace velmora::embed
