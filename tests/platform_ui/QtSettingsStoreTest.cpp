/*
 * Checks a settings store on real INI files in a temporary directory, from both directions: values
 * written through one store and read by a second one on the same path, and text written straight
 * to the file and then queried. A query yields a type and raw bytes whatever the type, so numbers
 * and strings are both compared as byte vectors. The file itself is searched too, which pins the
 * group header and the "dword:" notation as well as the round trip.
 */
#include "platform/ui/QtSettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::string ReadAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
}

// ASSERT_TRUE can be used here because the function returns void; on failure it leaves only this
// helper, not the calling test. The QFile destructor closes the file, so the text is on disk
// before a store is opened on it.
void WriteAll(const QString& path, const std::string& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

} // namespace

TEST(QtSettingsStore, ThreeTypesSurviveARoundTripThroughTheIniFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Ormel.ini");
    const std::string text = "C:\\Tracks\\a, b <c> \xC3\xBC @x";
    const std::vector<uint8_t> blob = {0x00, 0xFF, 0x0A, 0x40, 0x2C, 0x3D, 0x22};
    {
        // The block ends the first store's life before the path is opened again, and Flush() is
        // checked while the store still exists.
        QtSettingsStore store(path);
        EXPECT_FALSE(store.KeyExists());
        EXPECT_FALSE(store.Query("Width").has_value());
        EXPECT_TRUE(store.SetDword("Width", 42));
        EXPECT_TRUE(store.SetDword("Top", 0xFFFFFFFFu));
        EXPECT_TRUE(store.SetString("ArtPath", text));
        EXPECT_TRUE(store.SetString("Empty", ""));
        EXPECT_TRUE(store.SetBinary("Edit", blob));
        EXPECT_TRUE(store.Flush());
    }
    const std::string ini = ReadAll(path);
    EXPECT_NE(ini.find("[1.0]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Width=dword:42"), std::string::npos) << ini;

    QtSettingsStore store(path);
    EXPECT_TRUE(store.KeyExists());
    const auto width = store.Query("Width");
    ASSERT_TRUE(width);
    EXPECT_EQ(width->type, ValueType::Dword);
    // A dword comes back as four bytes, lowest first: 42 is 0x2A, giving 42, 0, 0, 0.
    EXPECT_EQ(width->bytes, (std::vector<uint8_t>{42, 0, 0, 0}));
    EXPECT_EQ(store.Query("Top")->bytes, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    const auto art = store.Query("ArtPath");
    ASSERT_TRUE(art);
    EXPECT_EQ(art->type, ValueType::String);
    EXPECT_EQ(art->bytes, Bytes(text));
    EXPECT_EQ(store.Query("Empty")->type, ValueType::String);
    EXPECT_TRUE(store.Query("Empty")->bytes.empty());
    const auto edit = store.Query("Edit");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->type, ValueType::Binary);
    EXPECT_EQ(edit->bytes, blob);

    EXPECT_TRUE(store.Remove("Width"));
    // Remove() reports whether there was a value to remove, so the second call is false.
    EXPECT_FALSE(store.Remove("Width"));
    EXPECT_FALSE(store.Query("Width").has_value());
}

TEST(QtSettingsStore, HandEditedValuesReadAsText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Ormel.ini");
    WriteAll(path, "[Recent%20File%20List]\nFile1=/tmp/a.trk\n");
    EXPECT_FALSE(QtSettingsStore(path).KeyExists()); // another group only
    EXPECT_TRUE(QtSettingsStore(path, "Recent File List").KeyExists());

    // The prefix decides the type only if the rest parses completely: "12x" does not, so Count
    // keeps its whole text, prefix included. Hex digits are accepted, 0x10 being 16. "sz:" is
    // taken off once, which lets a string begin with "dword:" and remain a string.
    WriteAll(path, "[1.0]\nName=hello\nCount=dword:12x\nHex=dword:0x10\nTagged=sz:dword:3\n");
    QtSettingsStore store(path);
    struct Case
    {
        const char* name;
        ValueType type;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"Name", ValueType::String, Bytes("hello")},
        {"Count", ValueType::String, Bytes("dword:12x")},
        {"Hex", ValueType::Dword, {16, 0, 0, 0}},
        {"Tagged", ValueType::String, Bytes("dword:3")},
    };
    for (const Case& c : cases) {
        const auto value = store.Query(c.name);
        EXPECT_TRUE(value) << c.name;
        if (!value)
            continue;
        EXPECT_EQ(value->type, c.type) << c.name;
        EXPECT_EQ(value->bytes, c.bytes) << c.name;
    }
}
