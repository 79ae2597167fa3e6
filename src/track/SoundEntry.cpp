/*
 * Holds a sound's name and bytes; WriteData puts out the bytes alone, without name or flags.
 */
#include "track/SoundEntry.h"

#include <algorithm>
#include <string>
#include <vector>

void SoundEntry::SetName(std::string_view name)
{
    // Without a NUL, find gives npos and min keeps the whole name.
    name = name.substr(0, std::min(name.find('\0'), name.size()));
    name_.assign(name.substr(0, kNameCapacity - 1));
}

bool SoundEntry::Read(platform::ByteReader& in, std::string_view name, std::size_t byteCount)
{
    SetName(name);
    // Dropped first, so a failed read leaves the new name without data.
    data_.reset();
    // The count comes from outside: check it before allocating for it.
    if (byteCount > in.Remaining())
        return in.Fail("Sound data of " + std::to_string(byteCount) + " bytes is longer than the " +
                       std::to_string(in.Remaining()) + " bytes left");
    std::vector<uint8_t> bytes;
    if (!in.ReadBytes(byteCount, bytes))
        return false;
    // A zero byteCount succeeds but stores no blob.
    if (!bytes.empty())
        data_ = platform::MakeBlob(std::move(bytes));
    return true;
}

bool SoundEntry::WriteData(platform::ByteWriter& out) const
{
    if (!data_)
        return false;
    out.WriteBytes(*data_);
    return true;
}
