#pragma once

// A block of bytes the track holds whole (bitmaps, music, masks, model files).
// The bytes never change once made: a new content is a new Blob, so code that
// caches something decoded from a blob can tell by the pointer whether the
// blob was replaced. An empty pointer means "absent".

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform {

using Blob = std::shared_ptr<const std::vector<uint8_t>>;

inline Blob MakeBlob(std::vector<uint8_t> bytes)
{
    return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

inline Blob MakeBlob(std::span<const uint8_t> bytes)
{
    return std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
}

inline std::size_t BlobSize(const Blob& blob)
{
    return blob ? blob->size() : 0;
}

inline std::span<const uint8_t> BlobBytes(const Blob& blob)
{
    return blob ? std::span<const uint8_t>(*blob) : std::span<const uint8_t>();
}

// The same blob (not merely equal bytes).
inline bool SameBlob(const Blob& a, const Blob& b)
{
    return a.get() == b.get();
}

} // namespace platform
