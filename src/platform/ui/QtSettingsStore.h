#pragma once

// The settings store of the running program: QSettings in INI form under the
// user's config folder (organisation "Quillmoor", application "Ormel"), one
// group per settings key ("1.0" by default). INI keeps no types, so values are
// written tagged: "dword:42", "sz:text", binary as a byte array; untagged text
// reads as a string.

#include "platform/SettingsStore.h"

#include <QString>
#include <memory>

class QSettings;

namespace platform {

class QtSettingsStore : public SettingsStore
{
public:
    explicit QtSettingsStore(const std::string& group = "1.0");
    // The store in the given INI file (tests).
    explicit QtSettingsStore(const QString& iniPath, const std::string& group = "1.0");
    ~QtSettingsStore() override;

    bool KeyExists() const override;
    std::optional<StoredValue> Query(const std::string& name) const override;
    bool SetDword(const std::string& name, std::uint32_t value) override;
    bool SetString(const std::string& name, const std::string& value) override;
    bool SetBinary(const std::string& name, std::span<const uint8_t> bytes) override;
    bool Remove(const std::string& name) override;
    bool Flush() override;

    QString FileName() const;

private:
    QString Key(const std::string& name) const;
    bool Write(const std::string& name, const QVariant& value);
    std::unique_ptr<QSettings> settings;
    QString group;
};

} // namespace platform
