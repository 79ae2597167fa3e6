/*
 * Reads and writes little-endian binary data in memory. The reader keeps one position and one
 * error: the reads here check that their bytes are there before touching them, and after the first
 * failure the later ones fail as well. A caller can thus chain reads and look at the error once.
 * The writer appends to a growing byte vector in matching layouts, and its Patch calls overwrite
 * values already written.
 */
#include "platform/ByteReader.h"

#include "platform/Endian.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform {

// Only the first failure is kept. Its message is built before pos_ moves to the end, so it names
// the offset where the failing read began. The result is false in every case, so that callers can
// return it directly.
bool ByteReader::Fail(std::string_view what)
{
    if (error_.empty()) {
        error_ = std::string(what) + " at offset " + std::to_string(pos_);
        pos_ = data_.size();
    }
    return false;
}

bool ByteReader::Need(std::size_t count, std::string_view what)
{
    if (error_.empty() && count <= Remaining()) [[likely]]
        return true;
    if (!error_.empty())
        return false;
    return Fail(std::string(what) + ": " + std::to_string(count) + " bytes needed, " +
                std::to_string(Remaining()) + " left");
}

bool ByteReader::ReadF64(double& value)
{
    if (!Need(8, "Unexpected end of data"))
        return false;
    uint64_t raw = ReadU32LE(data_.data() + pos_) | (uint64_t(ReadU32LE(data_.data() + pos_ + 4)) << 32);
    pos_ += 8;
    value = std::bit_cast<double>(raw);
    return true;
}

bool ByteReader::ReadBytes(std::span<uint8_t> out)
{
    if (!Need(out.size(), "Unexpected end of data"))
        return false;
    // memcpy must not be given a null pointer even for zero bytes, and an empty span may hold one.
    if (!out.empty())
        std::memcpy(out.data(), data_.data() + pos_, out.size());
    pos_ += out.size();
    return true;
}

bool ByteReader::ReadBytes(std::size_t count, std::vector<uint8_t>& out)
{
    if (!Need(count, "Unexpected end of data"))
        return false;
    out.assign(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
               data_.begin() + static_cast<std::ptrdiff_t>(pos_ + count));
    pos_ += count;
    return true;
}

bool ByteReader::Skip(std::size_t count)
{
    if (!Need(count, "Unexpected end of data"))
        return false;
    pos_ += count;
    return true;
}

bool ByteReader::Seek(std::size_t offset)
{
    if (!error_.empty())
        return false;
    // An offset equal to the size is allowed; it is the end position.
    if (offset > data_.size())
        return Fail("Offset " + std::to_string(offset) + " lies outside the data (" +
                    std::to_string(data_.size()) + " bytes)");
    pos_ = offset;
    return true;
}

bool ByteReader::ReadCountedString(std::size_t capacity, std::string& out)
{
    uint8_t length = 0;
    if (!ReadU8(length))
        return false;
    std::span<const uint8_t> bytes;
    if (!Take(length, bytes))
        return false;
    // The stored bytes end in a NUL; the text ends at the first NUL.
    std::size_t textLength = 0;
    while (textLength < bytes.size() && bytes[textLength] != 0)
        ++textLength;
    // capacity counts the closing NUL: with capacity 4 and HELLO stored with its NUL, length is 6,
    // textLength 5 and keep 3, so out becomes HEL. Capacity 0 gives an empty string instead of
    // wrapping around at 0 - 1.
    std::size_t keep = capacity > 0 ? std::min(textLength, capacity - 1) : 0;
    out.assign(reinterpret_cast<const char*>(bytes.data()), keep);
    return true;
}

bool ByteReader::ReadFixedString(std::size_t count, std::string& out)
{
    std::span<const uint8_t> bytes;
    if (!Take(count, bytes))
        return false;
    std::size_t textLength = 0;
    while (textLength < bytes.size() && bytes[textLength] != 0)
        ++textLength;
    out.assign(reinterpret_cast<const char*>(bytes.data()), textLength);
    return true;
}

bool ByteReader::ReadSizedBlock(std::size_t maxSize, std::vector<uint8_t>& out)
{
    uint32_t size = 0;
    if (!ReadU32(size))
        return false;
    // Tested before ReadBytes, so an oversized count allocates nothing.
    if (size > maxSize)
        return Fail("Block of " + std::to_string(size) + " bytes is larger than the limit of " +
                    std::to_string(maxSize));
    return ReadBytes(size, out);
}

void ByteWriter::WriteU8(uint32_t value)
{
    bytes_.push_back(static_cast<uint8_t>(value));
}

void ByteWriter::WriteU16(uint32_t value)
{
    uint8_t b[2];
    platform::WriteU16LE(b, value);
    bytes_.insert(bytes_.end(), b, b + 2);
}

void ByteWriter::WriteU32(uint32_t value)
{
    uint8_t b[4];
    platform::WriteU32LE(b, value);
    bytes_.insert(bytes_.end(), b, b + 4);
}

void ByteWriter::WriteF32(float value)
{
    WriteU32(std::bit_cast<uint32_t>(value));
}

void ByteWriter::WriteF64(double value)
{
    uint64_t raw = std::bit_cast<uint64_t>(value);
    WriteU32(static_cast<uint32_t>(raw));
    WriteU32(static_cast<uint32_t>(raw >> 32));
}

void ByteWriter::WriteBytes(std::span<const uint8_t> bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void ByteWriter::WriteZeros(std::size_t count)
{
    bytes_.insert(bytes_.end(), count, 0);
}

// The new bytes are zero. The span holds only until the next write, which may move the storage.
std::span<uint8_t> ByteWriter::Grow(std::size_t count)
{
    const std::size_t start = bytes_.size();
    bytes_.resize(start + count);
    return {bytes_.data() + start, count};
}

void ByteWriter::WriteCountedString(std::string_view text)
{
    // 254 characters and the NUL make 255, the largest count one byte can hold. AB is written as
    // 3, A, B, 0.
    std::size_t length = std::min<std::size_t>(text.size(), 254);
    WriteU8(static_cast<uint32_t>(length + 1));
    WriteBytes({reinterpret_cast<const uint8_t*>(text.data()), length});
    WriteU8(0);
}

void ByteWriter::WriteFixedString(std::string_view text, std::size_t count)
{
    if (count == 0)
        return;
    // One byte is kept for the NUL: with count 4, ABCDE becomes ABC and one NUL, AB becomes AB and
    // two.
    std::size_t length = std::min(text.size(), count - 1);
    WriteBytes({reinterpret_cast<const uint8_t*>(text.data()), length});
    WriteZeros(count - length);
}

void ByteWriter::WriteSizedBlock(std::span<const uint8_t> bytes)
{
    WriteU32(static_cast<uint32_t>(bytes.size()));
    WriteBytes(bytes);
}

void ByteWriter::PatchU16(std::size_t offset, uint32_t value)
{
    // The first test keeps the unsigned subtraction from wrapping. With 10 bytes written, offset 8
    // is patched, while offset 9 leaves a single byte and the call does nothing.
    if (offset <= bytes_.size() && bytes_.size() - offset >= 2)
        platform::WriteU16LE(bytes_.data() + offset, value);
}

void ByteWriter::PatchU32(std::size_t offset, uint32_t value)
{
    if (offset <= bytes_.size() && bytes_.size() - offset >= 4)
        platform::WriteU32LE(bytes_.data() + offset, value);
}

} // namespace platform
