/*
 * Keeps typed values (32-bit numbers, strings and byte blocks) in an INI file through QSettings,
 * under one group. Numbers and strings are written as text with a tag in front, byte blocks as a
 * QByteArray, and Query uses the tag or the variant's type to restore the type along with the
 * bytes. Changes go into QSettings first; Flush writes them out and reports whether that worked.
 */
#include "platform/ui/QtSettingsStore.h"

#include "platform/ui/Controls.h"

#include <QByteArray>
#include <QSettings>
#include <QVariant>

namespace platform {

namespace {

// The tags keep a number and a text of the same digits apart: 5 is stored as "dword:5", the string
// "5" as "sz:5". A string "dword:5" is stored as "sz:dword:5", so it still comes back as a string.
const QString kDwordTag = QStringLiteral("dword:");
const QString kStringTag = QStringLiteral("sz:");

// The bytes are UTF-8 without a terminating zero, so an empty text gives an empty vector.
StoredValue StringValue(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return {ValueType::String, std::vector<uint8_t>(utf8.begin(), utf8.end())};
}

} // namespace

QtSettingsStore::QtSettingsStore(const std::string& group)
    : settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                           QStringLiteral("Quillmoor"), QStringLiteral("Ormel"))),
      group(ToQString(group))
{
}

QtSettingsStore::QtSettingsStore(const QString& iniPath, const std::string& group)
    : settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)), group(ToQString(group))
{
}

QtSettingsStore::~QtSettingsStore() = default;

QString QtSettingsStore::FileName() const
{
    return settings->fileName();
}

QString QtSettingsStore::Key(const std::string& name) const
{
    return group + '/' + ToQString(name);
}

bool QtSettingsStore::KeyExists() const
{
    settings->beginGroup(group);
    const bool any = !settings->childKeys().isEmpty() || !settings->childGroups().isEmpty();
    // The group must be closed again, because Key builds full paths and an open group would be put
    // in front of them.
    settings->endGroup();
    return any;
}

std::optional<StoredValue> QtSettingsStore::Query(const std::string& name) const
{
    const QVariant value = settings->value(Key(name));
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return StoredValue{ValueType::Binary, std::vector<uint8_t>(bytes.begin(), bytes.end())};
    }
    // A list (a text with commas an outside edit left unquoted) reads back as the text it was.
    const QString text = value.typeId() == QMetaType::QStringList
                             ? value.toStringList().join(QStringLiteral(", "))
                             : value.toString();
    if (text.startsWith(kDwordTag)) {
        bool ok = false;
        // Base 0 follows the prefix, so a hand-written "dword:0x10" reads as 16. Parsing in 64
        // bits lets the next line see a number that is too large: 4294967296 stays text instead of
        // wrapping to 0.
        const qulonglong number = text.mid(kDwordTag.size()).trimmed().toULongLong(&ok, 0);
        if (ok && number <= 0xFFFFFFFFull) {
            const auto v = static_cast<std::uint32_t>(number);
            // Lowest byte first, whatever the machine's own order: 258 (0x102) becomes 2, 1, 0, 0.
            return StoredValue{ValueType::Dword,
                               {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)}};
        }
        return StringValue(text); // not a number: what the user wrote, as text
    }
    if (text.startsWith(kStringTag))
        return StringValue(text.mid(kStringTag.size()));
    // Text without a tag, such as a line added by hand, counts as a string.
    return StringValue(text);
}

// True means that QSettings took the value, not that it is on disk; a write error shows up only in
// Flush.
bool QtSettingsStore::Write(const std::string& name, const QVariant& value)
{
    if (!settings->isWritable())
        return false;
    settings->setValue(Key(name), value);
    return true;
}

bool QtSettingsStore::SetDword(const std::string& name, std::uint32_t value)
{
    return Write(name, kDwordTag + QString::number(value));
}

bool QtSettingsStore::SetString(const std::string& name, const std::string& value)
{
    return Write(name, kStringTag + ToQString(value));
}

bool QtSettingsStore::SetBinary(const std::string& name, std::span<const uint8_t> bytes)
{
    return Write(
        name, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

// False also when there is no such value, so a caller can't tell that from a read-only file.
bool QtSettingsStore::Remove(const std::string& name)
{
    const QString key = Key(name);
    if (!settings->contains(key) || !settings->isWritable())
        return false;
    settings->remove(key);
    return true;
}

bool QtSettingsStore::Flush()
{
    settings->sync();
    return settings->status() == QSettings::NoError;
}

} // namespace platform
