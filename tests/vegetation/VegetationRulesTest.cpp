/*
 * Checks the text form of the vegetation rules in both directions: WriteRules turns a CVegetation
 * into key=value lines, and ParseRules and ParseEntryLine turn such lines back into settings. The
 * writer tests compare exact lines, one test feeds written text back to the parser, and the others
 * hand the parser small texts, many of them malformed, to see what is kept, clamped or ignored.
 * Keys for trees start with v and keys for grass with g, matching kTreeLayer and kGrassLayer. The
 * tests share no state, so they can run in any order.
 */
#include "vegetation/VegetationRules.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Rules read from text into a vegetation with the rule defaults.
struct Parsed
{
    CVegetation v;
    // ParseRules works on a default-built v, so a setting that the text omits or gives badly shows
    // its default afterwards.
    explicit Parsed(std::string_view text) { ParseRules(v, text); }
    // The reference points into v. A temporary works within one expression, as in
    // Parsed(text).Trees().size(), but the reference must not outlive it.
    const std::vector<VegetationClass>& Trees() const { return v.classes[kTreeLayer]; }
    const std::vector<VegetationClass>& Grass() const { return v.classes[kGrassLayer]; }
};

// Splits at CR LF and drops the pair, so two ended lines give two strings and an empty text gives
// none. A last line without CR LF is reported as a failure and left out, which holds the writer to
// ending its final line too.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            ADD_FAILURE() << "line not ended by CR LF: " << text.substr(pos);
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// ResetEntry has to come before the model is set, because it puts the whole entry back to the
// defaults of its layer.
VegetationEntry Entry(int layer, std::string_view model)
{
    VegetationEntry entry;
    ResetEntry(entry, layer);
    entry.model = std::string(model);
    return entry;
}

} // namespace

TEST(VegetationRulesTest, WriterPutsTheKeysInTheirOrderWithTheirFormats)
{
    CVegetation v;
    // Above the largest signed 32-bit value, so the writer has to print the seed as unsigned.
    v.seed = 4000000000u;
    // With a mask on the grass layer alone, the expected text has a gMask line but no vMask line,
    // while both CRC lines are still written.
    v.SetMask(kGrassLayer, platform::MakeBlob(std::vector<uint8_t>{1}), "tga");
    v.maskCrc = {0xABCDEF, 0xDEADBEEF};
    v.corridorFt = 0.1f;
    v.objectMarginFt = 1e6f;
    v.classes[kTreeLayer].resize(1);
    v.classes[kTreeLayer][0].rgb = {1, 2, 3};
    // Control characters come out as one space apiece, so the tab gives one space and the CR LF
    // gives two. A raw line break here would split the name over two lines of the rules text.
    v.classes[kTreeLayer][0].name = "Tall\tpines\r\n";
    v.classes[kTreeLayer][0].perTile = 5; // trees: not written
    v.classes[kGrassLayer].resize(1);
    v.classes[kGrassLayer][0].spacingFt = 3; // grass: not written
    v.classes[kGrassLayer][0].perTile = 1024;
    // The literal is split because a hex escape takes in all hex digits that follow: written
    // together, \x01B would be the single character 0x1B.
    VegetationEntry e = Entry(kGrassLayer, "A\x01"
                                           "B");
    e.weight = 7;
    // Floats are written with six significant digits, so this becomes 0.333333, and 1e6 above
    // becomes 1e+06.
    e.scaleMin = 0.333333343f;
    e.scaleMax = 2;
    e.collide = kCollideModel;
    e.trunkDiameterFt = -1.5f;
    e.detail = 2;
    e.maxSlopeDeg = 45.25f;
    // Cut to 63 characters on writing, the same limit the parser applies to model names.
    e.farModel = std::string(70, 'F');
    e.facing = true;
    e.crossFade = false;
    v.classes[kGrassLayer][0].entries.push_back(e);

    std::string text;
    WriteRules(text, v, "My\x02World");
    const std::vector<std::string> expected = {
        "seed=4000000000",
        "vMaskCRC=00ABCDEF",
        "gMask=ART\\MY WORLD_G.TGA",
        "gMaskCRC=DEADBEEF",
        "corridorFt=0.1",
        "objectMarginFt=1e+06",
        "v.count=1",
        "v.0.rgb=1,2,3",
        "v.0.name=Tall pines  ",
        "v.0.spacing=18",
        "v.0.density=70",
        "g.count=1",
        "g.0.rgb=128,128,128",
        "g.0.name=",
        "g.0.perTile=1024",
        "g.0.entry.0=A B,7,0.333333,2,rot,model,-1.5,0,0,2,noshadow,45.25," + std::string(63, 'F') +
            ",facing,nocrossfade",
    };
    EXPECT_EQ(Lines(text), expected);
}

TEST(VegetationRulesTest, MaskNamesAreUpperCasedWithPngForAMissingTagAndCutTo63)
{
    CVegetation v;
    v.SetMask(kTreeLayer, platform::MakeBlob(std::vector<uint8_t>{1}), "");
    std::string text;
    WriteRules(text, v, "dunes");
    EXPECT_NE(text.find("vMask=ART\\DUNES_V.PNG\r\n"), std::string::npos);

    text.clear();
    WriteRules(text, v, std::string(70, 'w'));
    const std::string line = "vMask=ART\\" + std::string(59, 'W') + "\r\n";
    EXPECT_NE(text.find(line), std::string::npos) << text;
}

// The values stay inside the parser's limits and need few digits, since clamping or rounding would
// break the exact comparison at the end. For example, density reaches 15 * 6 = 90 of 100, perTile
// 2 * 300 = 600 of 1024, and the longest name has 22 of 31 characters.
TEST(VegetationRulesTest, WrittenRulesReadBackTheSame)
{
    CVegetation v;
    v.seed = 123456;
    v.maskCrc = {0x89ABCDEF, 17};
    v.corridorFt = 33.5f;
    // Zero differs from the default of 8, so this shows that a written zero is read as a value and
    // not taken as missing.
    v.objectMarginFt = 0;
    for (int layer = 0; layer < kVegetationLayerCount; ++layer) {
        auto& classes = v.classes[static_cast<std::size_t>(layer)];
        // 16 is the largest class count the parser accepts.
        classes.resize(layer == 0 ? 16 : 3);
        for (std::size_t i = 0; i < classes.size(); ++i) {
            VegetationClass& c = classes[i];
            c.rgb = {static_cast<uint8_t>(i * 15), 255, 0};
            // The comma and the equals sign belong to the name, so a line may be split at its
            // first equals sign only.
            c.name = "Class " + std::to_string(i) + ", with = signs";
            if (layer == kTreeLayer) {
                c.spacingFt = 4.75f + static_cast<float>(i);
                c.density = static_cast<int>(i) * 6;
            } else {
                c.perTile = static_cast<int>(i) * 300;
            }
            // Class i gets i % 9 entries, so the counts run from none up to eight.
            for (int m = 0; m < static_cast<int>(i % 9) && m < kMaxVegetationEntries; ++m) {
                VegetationEntry e = Entry(layer, "MODEL" + std::to_string(m) + ".BIN");
                e.weight = 1 + m * 1000;
                e.scaleMin = 0.5f + 0.25f * static_cast<float>(m);
                // Kept above scaleMin, because the parser raises a smaller maximum to the minimum.
                e.scaleMax = e.scaleMin + 1;
                e.randomRotation = m % 2 == 0;
                e.collide = m % 3;
                e.trunkDiameterFt = 0.5f * static_cast<float>(m);
                e.trunkHeightFt = 12;
                e.sinkFt = 0.125f;
                e.detail = m % 3;
                e.castShadow = m % 2 == 1;
                e.maxSlopeDeg = 30;
                e.farModel = m % 2 ? "FAR.BIN" : "";
                e.facing = m % 4 == 1;
                e.crossFade = m % 3 != 1;
                c.entries.push_back(e);
            }
        }
    }
    std::string text;
    WriteRules(text, v, "World");
    Parsed back(text);
    EXPECT_EQ(back.v.seed, v.seed);
    EXPECT_EQ(back.v.maskCrc, v.maskCrc);
    EXPECT_FLOAT_EQ(back.v.corridorFt, v.corridorFt);
    EXPECT_FLOAT_EQ(back.v.objectMarginFt, v.objectMarginFt);
    // Trees keep perTile, grass spacing and density at their defaults: they are not written.
    for (auto& c : v.classes[kTreeLayer])
        c.perTile = 300;
    for (auto& c : v.classes[kGrassLayer]) {
        c.spacingFt = 18;
        c.density = 70;
    }
    EXPECT_EQ(back.Trees(), v.classes[kTreeLayer]);
    EXPECT_EQ(back.Grass(), v.classes[kGrassLayer]);
}

TEST(VegetationRulesTest, TopLevelKeysIgnoreCaseAndBlanks)
{
    // One line ends in a bare LF, which the parser takes as well as CR LF. CRC values are
    // hexadecimal with or without 0x, so 1f reads as 31, and a mask key with an empty value does
    // not count as named.
    Parsed p("  SEED =  99 \r\nVMASK= ART\\X_V.PNG\nGmask=\r\nvMaskCrc=0xcbf43926\r\ngmaskcrc=  1f\r\n"
             "CorridorFT=\t12.5\r\nobjectmarginft=3\r\n");
    EXPECT_EQ(p.v.seed, 99u);
    EXPECT_EQ(p.v.maskNamed, (std::array<bool, 2>{true, false}));
    EXPECT_EQ(p.v.maskCrc, (std::array<uint32_t, 2>{0xCBF43926u, 0x1Fu}));
    EXPECT_FLOAT_EQ(p.v.corridorFt, 12.5f);
    EXPECT_FLOAT_EQ(p.v.objectMarginFt, 3.0f);
}

// Floats and the seed treat bad numbers differently: a float that is not finite or does not fit
// keeps its old value, while a seed that is too large becomes the largest 32-bit value.
TEST(VegetationRulesTest, NumbersThatAreNotFiniteOrTooLargeKeepTheValue)
{
    Parsed p("corridorFt=nan\r\nobjectMarginFt=1e300\r\nv.0.spacing=inf\r\nseed=99999999999\r\n"
             "v.0.entry.0=M,5,nan,-inf\r\n");
    EXPECT_FLOAT_EQ(p.v.corridorFt, 40.0f);
    EXPECT_FLOAT_EQ(p.v.objectMarginFt, 8.0f);
    // The refused spacing still creates class 0, because naming a class index is enough.
    ASSERT_EQ(p.Trees().size(), 1u);
    EXPECT_FLOAT_EQ(p.Trees()[0].spacingFt, 18.0f);
    EXPECT_FLOAT_EQ(p.Trees()[0].entries.at(0).scaleMin, 0.8f);
    EXPECT_FLOAT_EQ(p.Trees()[0].entries.at(0).scaleMax, 1.25f);
    EXPECT_EQ(p.v.seed, 0xFFFFFFFFu);
}

// The parser stores perTile for trees although the writer leaves it out there, so such a value is
// lost when the rules are written and read again.
TEST(VegetationRulesTest, FieldKeysAreLowerCasedAndStoredForEitherLayer)
{
    Parsed p("V.0.PerTile=40\r\n");
    ASSERT_EQ(p.Trees().size(), 1u);
    EXPECT_EQ(p.Trees()[0].perTile, 40);
    std::string text;
    WriteRules(text, p.v, "W");
    EXPECT_EQ(text.find("perTile"), std::string::npos); // written only for grass
}

// Index 5 needs six classes, which beats the declared 2, and the classes in between keep their
// defaults. A declared count is held to the range 0 to 16.
TEST(VegetationRulesTest, ClassCountIsTheLargerOfDeclaredAndHighestIndexSeen)
{
    Parsed p("v.count=2\r\nv.5.name=Late\r\ng.count=3\r\ng.count=1\r\n");
    ASSERT_EQ(p.Trees().size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(p.Trees()[static_cast<std::size_t>(i)], VegetationClass{}) << i;
    EXPECT_EQ(p.Trees()[5].name, "Late");
    EXPECT_EQ(p.Grass().size(), 1u); // the later count line replaces the earlier
    EXPECT_EQ(Parsed("v.count=40\r\n").Trees().size(), 16u);
    EXPECT_EQ(Parsed("g.count=-3\r\n").Grass().size(), 0u);
}

TEST(VegetationRulesTest, EntriesArePackedInIndexOrder)
{
    // Index 8 is past the last slot and entry 5 has no model, so both are dropped. The second line
    // for entry 1 replaces the first, and the gaps close up, leaving indices 1 and 3 at positions
    // 0 and 1.
    Parsed p("v.0.entry.3=THIRD.BIN\r\nv.0.entry.1=FIRST.BIN\r\nv.0.entry.8=NINTH.BIN\r\n"
             "v.0.entry.5=,2\r\nv.0.entry.1=FIRST2.BIN\r\n");
    ASSERT_EQ(p.Trees().size(), 1u);
    const auto& entries = p.Trees()[0].entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].model, "FIRST2.BIN");
    EXPECT_EQ(entries[1].model, "THIRD.BIN");
}

TEST(VegetationRulesTest, LinesThatChangeNothing)
{
    // The lines fail for different reasons: a class index past 15, a missing equals sign, a
    // missing or non-numeric index, an unknown prefix, or a key that merely starts like a known
    // one, such as seedless.
    const char* const lines[] = {
        "v.16.name=X", "v.1234.name=X", "v.12345.name=X", "#v.0.name=X",
        "v.0",         "v.x.name=X",    "v.0name=X",      "x.0.name=X",
        "v.count",     "vmaskcrc",      "v.=1",           "=5",
        "seedless=9",  "\r\n\r\n",      "v..name=X",      "",
    };
    for (const char* line : lines) {
        Parsed p(line);
        EXPECT_TRUE(p.Trees().empty()) << line;
        EXPECT_EQ(p.v.seed, 1u) << line;
        EXPECT_EQ(p.v.maskCrc[0], 0u) << line;
    }
}

TEST(VegetationRulesTest, ClassFields)
{
    struct Case
    {
        const char* line;
        std::array<uint8_t, 3> rgb;
        const char* name;
        float spacing;
        int density;
        int perTile;
    };
    // Numbers are clamped, so 300 becomes 255 and a density of -1 becomes 0, but a colour with a
    // missing or empty part is refused as a whole. Names are trimmed and cut to 31 characters. An
    // unknown field still creates the class. The lines have no line ending, which the parser
    // accepts for the last line.
    const Case cases[] = {
        {"v.0.rgb=10,20,30", {10, 20, 30}, "", 18, 70, 300},
        {"v.0.rgb= 300 , -5 ,7", {255, 0, 7}, "", 18, 70, 300},
        {"v.0.rgb=10,20", {128, 128, 128}, "", 18, 70, 300},
        {"v.0.rgb=10,,30", {128, 128, 128}, "", 18, 70, 300},
        {"v.0.name=  Spaced out  ", {128, 128, 128}, "Spaced out", 18, 70, 300},
        {"v.0.name=0123456789012345678901234567890123456789",
         {128, 128, 128},
         "0123456789012345678901234567890",
         18,
         70,
         300},
        {"v.0.spacing=7.5", {128, 128, 128}, "", 7.5f, 70, 300},
        {"v.0.density=150", {128, 128, 128}, "", 18, 100, 300},
        {"v.0.density=-1", {128, 128, 128}, "", 18, 0, 300},
        {"v.0.pertile=5000", {128, 128, 128}, "", 18, 70, 1024},
        {"v.0.unknown=1", {128, 128, 128}, "", 18, 70, 300},
    };
    for (const Case& c : cases) {
        Parsed p(c.line);
        EXPECT_EQ(p.Trees().size(), 1u) << c.line;
        if (p.Trees().empty())
            continue;
        const VegetationClass& got = p.Trees()[0];
        EXPECT_EQ(got.rgb, c.rgb) << c.line;
        EXPECT_EQ(got.name, c.name) << c.line;
        EXPECT_FLOAT_EQ(got.spacingFt, c.spacing) << c.line;
        EXPECT_EQ(got.density, c.density) << c.line;
        EXPECT_EQ(got.perTile, c.perTile) << c.line;
    }
}

TEST(VegetationRulesTest, EntryLineFields)
{
    // A refused line fails the test here but yields a default entry, so the checks after it can
    // still run.
    auto parse = [](std::string_view text, int layer = kTreeLayer) {
        auto entry = ParseEntryLine(text, layer);
        EXPECT_TRUE(entry.has_value()) << text;
        return entry.value_or(VegetationEntry{});
    };
    // An entry without a model is no entry, even if other fields are filled in.
    EXPECT_FALSE(ParseEntryLine("", kTreeLayer));
    EXPECT_FALSE(ParseEntryLine("  ,5", kTreeLayer));

    // Empty weight keeps 1; a scaleMin of 0 becomes 0.8 and a smaller maximum is raised to it.
    VegetationEntry e = parse("M,,0,0.5");
    EXPECT_EQ(e.weight, 1);
    EXPECT_FLOAT_EQ(e.scaleMin, 0.8f);
    EXPECT_FLOAT_EQ(e.scaleMax, 0.8f);

    // Fields are trimmed and the words ignore case. A weight of 0 is raised to 1 and a detail of 9
    // lowered to 2.
    e = parse(" TREE.BIN , 0 ,2,3, NOROT ,Trunk,1,2,3,9,NoShadow,10,FAR.BIN,FACING,NoCrossFade");
    EXPECT_EQ(e.model, "TREE.BIN");
    EXPECT_EQ(e.weight, 1);
    EXPECT_FALSE(e.randomRotation);
    EXPECT_EQ(e.collide, kCollideTrunk);
    EXPECT_EQ(e.detail, 2);
    EXPECT_FALSE(e.castShadow);
    EXPECT_EQ(e.farModel, "FAR.BIN");
    EXPECT_TRUE(e.facing);
    EXPECT_FALSE(e.crossFade);

    EXPECT_EQ(parse("M,2000000").weight, 1000000);
    EXPECT_EQ(parse("M,1,1,1,rot,model").collide, kCollideModel);
    // An unknown word means no collision, unlike the empty field below.
    EXPECT_EQ(parse("M,1,1,1,rot,bush").collide, kCollideNone);
    EXPECT_EQ(parse("M,1,1,1,rot,").collide, kCollideTrunk); // empty keeps the tree default
    EXPECT_EQ(parse("M", kGrassLayer).collide, kCollideNone);
    EXPECT_EQ(parse("M,1,1,1,rot,none,0,0,0,-4").detail, 0);
    EXPECT_TRUE(parse("M,1,1,1,rot,none,0,0,0,0,maybe").castShadow);
    EXPECT_FALSE(parse("M", kGrassLayer).castShadow);
    EXPECT_TRUE(parse("M,1,1,1,,none,0,0,0,0,,0,,,").randomRotation);
    // Facing needs its exact word, so yes leaves it off.
    EXPECT_FALSE(parse("M,1,1,1,,none,0,0,0,0,,0,,yes").facing);
    EXPECT_TRUE(parse("M,1,1,1,,none,0,0,0,0,,0,,,").crossFade);
    EXPECT_EQ(parse(std::string(80, 'm')).model, std::string(63, 'm'));
    EXPECT_EQ(parse("M,1,1,1,rot,none,0,0,0,0,shadow,0," + std::string(80, 'f')).farModel,
              std::string(63, 'f'));

    // Commas beyond the 24th field stay in the last one, which is not read.
    const std::string many = "M,3" + std::string(40, ',');
    EXPECT_EQ(parse(many).weight, 3);
}

TEST(VegetationRulesTest, TextEndsAtItsFirstNul)
{
    // The length is given because the text holds a NUL: 8 characters, the NUL and 8 more make 17.
    // Without it the string would stop at the NUL and the second seed would not reach the parser.
    const std::string text("seed=5\r\n\0seed=6\r\n", 17);
    EXPECT_EQ(Parsed(text).v.seed, 5u);
}

TEST(VegetationRulesTest, ParsingRebuildsBothLayers)
{
    CVegetation v;
    // The four grass classes must go although the text does not mention grass, so old classes are
    // not merged with parsed ones.
    v.classes[kGrassLayer].resize(4);
    ParseRules(v, "v.count=1\r\n");
    EXPECT_EQ(v.classes[kTreeLayer].size(), 1u);
    EXPECT_TRUE(v.classes[kGrassLayer].empty());
}
