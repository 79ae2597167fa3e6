#pragma once

// A cursor over bytes from outside (files, pods, clipboard). Every read is
// checked against the end; the first failed read stops the reader, records
// where it happened and makes every later read fail too, so a parser can read
// a whole record and check once.

#include "platform/Endian.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ByteReader
{
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

    std::size_t Offset() const { return pos_; }
    std::size_t Size() const { return data_.size(); }
    std::size_t Remaining() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    // The small reads are inline: a project file holds hundreds of thousands.
    bool ReadU8(uint8_t& value)
    {
        if (!Has(1)) [[unlikely]]
            return Need(1, kEndOfData);
        value = data_[pos_++];
        return true;
    }
    bool ReadU16(uint16_t& value)
    {
        if (!Has(2)) [[unlikely]]
            return Need(2, kEndOfData);
        value = ReadU16LE(data_.data() + pos_);
        pos_ += 2;
        return true;
    }
    bool ReadU32(uint32_t& value)
    {
        if (!Has(4)) [[unlikely]]
            return Need(4, kEndOfData);
        value = ReadU32LE(data_.data() + pos_);
        pos_ += 4;
        return true;
    }
    bool ReadS16(int16_t& value)
    {
        uint16_t raw = 0;
        if (!ReadU16(raw))
            return false;
        value = static_cast<int16_t>(raw);
        return true;
    }
    bool ReadS32(int32_t& value)
    {
        uint32_t raw = 0;
        if (!ReadU32(raw))
            return false;
        value = static_cast<int32_t>(raw);
        return true;
    }
    bool ReadF32(float& value)
    {
        uint32_t raw = 0;
        if (!ReadU32(raw))
            return false;
        value = std::bit_cast<float>(raw);
        return true;
    }
    bool ReadF64(double& value);
    bool ReadBytes(std::span<uint8_t> out);
    bool ReadBytes(std::size_t count, std::vector<uint8_t>& out);
    // A view of the next count bytes, which are then skipped.
    bool Take(std::size_t count, std::span<const uint8_t>& out)
    {
        if (!Has(count)) [[unlikely]]
            return Need(count, kEndOfData);
        out = data_.subspan(pos_, count);
        pos_ += count;
        return true;
    }
    bool Skip(std::size_t count);
    // Moves to an absolute offset (the end itself is allowed).
    bool Seek(std::size_t offset);

    // A counted string: one byte L (text length + 1), then L bytes ending in a
    // NUL. At most capacity - 1 characters are kept; the rest is skipped.
    bool ReadCountedString(std::size_t capacity, std::string& out);
    // A fixed field of count bytes holding a NUL-padded text; the text ends at
    // the first NUL or at the field's end.
    bool ReadFixedString(std::size_t count, std::string& out);
    // A blob: u32 size, then the bytes. A size above maxSize or above the
    // bytes left fails.
    bool ReadSizedBlock(std::size_t maxSize, std::vector<uint8_t>& out);

    // Stops the reader with a text of the caller's; the offset is appended.
    bool Fail(std::string_view what);

private:
    static constexpr std::string_view kEndOfData = "Unexpected end of data";

    // True when count more bytes can be read (a stopped reader has none left).
    bool Has(std::size_t count) const { return count <= data_.size() - pos_ && error_.empty(); }
    bool Need(std::size_t count, std::string_view what);

    std::span<const uint8_t> data_;
    std::size_t pos_ = 0;
    std::string error_;
};

// Collects little-endian output in memory.
class ByteWriter
{
public:
    void WriteU8(uint32_t value);
    void WriteU16(uint32_t value);
    void WriteU32(uint32_t value);
    void WriteS16(int32_t value) { WriteU16(static_cast<uint16_t>(value)); }
    void WriteS32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
    void WriteF32(float value);
    void WriteF64(double value);
    void WriteBytes(std::span<const uint8_t> bytes);
    void WriteZeros(std::size_t count);
    // The counterpart of ByteReader::ReadCountedString: at most 254 characters.
    void WriteCountedString(std::string_view text);
    // count bytes: the text cut to count - 1 characters, then NULs.
    void WriteFixedString(std::string_view text, std::size_t count);
    // u32 size, then the bytes.
    void WriteSizedBlock(std::span<const uint8_t> bytes);

    // Overwrites bytes already written (for sizes and offsets known later).
    void PatchU16(std::size_t offset, uint32_t value);
    void PatchU32(std::size_t offset, uint32_t value);

    // Room for count more bytes, so that a writer that knows its size
    // about copies nothing while it grows.
    void Reserve(std::size_t count) { bytes_.reserve(bytes_.size() + count); }
    // Appends count zero bytes and hands them out to be filled in place.
    std::span<uint8_t> Grow(std::size_t count);

    std::size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace platform
