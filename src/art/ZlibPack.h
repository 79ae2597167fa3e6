#pragma once

// The zlib stream the image library's PNG writer makes, byte for byte, made
// faster: one fixed-Huffman deflate block, a match searched among the last
// 2 x quality places of the same 3-byte hash (up to 32 KiB back, the later of
// equal lengths kept), and a match dropped for a literal when the next byte
// starts a longer one. Data that would not shrink goes in stored blocks. The
// places inside a match are not hashed, as there.

#include <cstdint>
#include <span>
#include <vector>

// quality below 5 counts as 5. Throws std::bad_alloc when memory runs out.
std::vector<uint8_t> ZlibPackLikeImageWriter(std::span<const uint8_t> data, int quality);
