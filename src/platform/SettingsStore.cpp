/*
 * Keeps settings in memory as typed raw bytes. The setters refuse before touching anything when
 * failWrites is set; otherwise they replace the value, log the name and mark the key as existing.
 * Remove and Put leave the write log alone.
 */
#include "platform/SettingsStore.h"

#include "platform/Endian.h"

namespace platform {

std::optional<StoredValue> MemorySettingsStore::Query(const std::string& name) const
{
    const auto it = values.find(name);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

bool MemorySettingsStore::SetDword(const std::string& name, std::uint32_t value)
{
    if (failWrites)
        return false;
    StoredValue& stored = values[name];
    stored.type = ValueType::Dword;
    // Sizes the buffer for the four bytes written next and drops whatever an earlier value of
    // another type left; 0x01020304 is kept as 04 03 02 01.
    stored.bytes.assign(4, 0);
    WriteU32LE(stored.bytes.data(), value);
    order.push_back(name);
    exists = true;
    return true;
}

bool MemorySettingsStore::SetString(const std::string& name, const std::string& value)
{
    if (failWrites)
        return false;
    // An empty string still makes an entry, so Query returns a value with no bytes rather than
    // nullopt.
    values[name] = {ValueType::String, std::vector<uint8_t>(value.begin(), value.end())};
    order.push_back(name);
    exists = true;
    return true;
}

bool MemorySettingsStore::SetBinary(const std::string& name, std::span<const uint8_t> bytes)
{
    if (failWrites)
        return false;
    values[name] = {ValueType::Binary, std::vector<uint8_t>(bytes.begin(), bytes.end())};
    order.push_back(name);
    exists = true;
    return true;
}

bool MemorySettingsStore::Remove(const std::string& name)
{
    // Removing a value that is not there succeeds: afterwards it is gone either way.
    if (failWrites)
        return false;
    // The key itself stays: exists remains true even after the last value goes.
    values.erase(name);
    return true;
}

void MemorySettingsStore::Put(const std::string& name, StoredValue value)
{
    // An outside edit that adds a value creates the key as well.
    values[name] = std::move(value);
    exists = true;
}

} // namespace platform
