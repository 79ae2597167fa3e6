#pragma once

// The store behind the program settings: named values with a type, as the
// settings key holds them. The Qt backend keeps them in an INI file (or the
// registry on Windows); tests use MemorySettingsStore.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum class ValueType
{
    String,  // REG_SZ: bytes are the text without a terminator
    Dword,   // REG_DWORD: 4 bytes little-endian
    Binary,  // REG_BINARY
};

struct StoredValue
{
    ValueType type = ValueType::Binary;
    std::vector<uint8_t> bytes;
};

class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    // False when the key does not exist at all (nothing was ever saved).
    virtual bool KeyExists() const = 0;
    virtual std::optional<StoredValue> Query(const std::string& name) const = 0;
    // Each setter creates the key when needed; false when the value could not be written.
    virtual bool SetDword(const std::string& name, std::uint32_t value) = 0;
    virtual bool SetString(const std::string& name, const std::string& value) = 0;
    virtual bool SetBinary(const std::string& name, std::span<const uint8_t> bytes) = 0;
    virtual bool Remove(const std::string& name) = 0;
    // Writes buffered values out; false on failure.
    virtual bool Flush() { return true; }
};

class MemorySettingsStore : public SettingsStore
{
public:
    bool KeyExists() const override { return exists; }
    std::optional<StoredValue> Query(const std::string& name) const override;
    bool SetDword(const std::string& name, std::uint32_t value) override;
    bool SetString(const std::string& name, const std::string& value) override;
    bool SetBinary(const std::string& name, std::span<const uint8_t> bytes) override;
    bool Remove(const std::string& name) override;

    // What was written, in writing order (a name written twice appears twice).
    const std::vector<std::string>& WriteOrder() const { return order; }
    const std::map<std::string, StoredValue>& Values() const { return values; }
    // Puts a value of any type, as an outside edit of the store would.
    void Put(const std::string& name, StoredValue value);

    bool exists = false;
    bool failWrites = false;

private:
    std::map<std::string, StoredValue> values;
    std::vector<std::string> order;
};

} // namespace platform
