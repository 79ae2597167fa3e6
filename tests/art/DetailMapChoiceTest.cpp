/*
 * Pins down what a user sees when choosing a detail map: the size and greyscale questions, the
 * labels and titles, the folder to start in and the reasons a chosen file is refused. The
 * question, label and folder tests pass plain values and compare the wording, so a changed
 * sentence has to be changed here as well. Only the last test touches the disk, in a temporary
 * folder that it makes and removes itself.
 */
#include "art/DetailMapChoice.h"

#include "art/ChosenFile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

TEST(DetailMapChoiceTest, DetailNormalQuestionsBySize)
{
    struct Case
    {
        int width, height;
        DetailMapQuestion::Kind kind;
        const char* start; // the question's first words
        bool budget;       // carries the budget sentence
    };
    // The rows cover each ground for asking. 4096 is over the limit and offers a resample, 2048
    // and 1024 are allowed but costly, 512 asks nothing, and 16 is a square power of two that is
    // merely too small. 300x300 and 1024x512 share the shape warning, yet only the second carries
    // the budget sentence, so the cost is judged apart from the shape.
    const Case cases[] = {
        {4096, 4096, DetailMapQuestion::Resample, "This detail normal is 4096x4096.\n\nThe engine refuses anything over 2048", true},
        {2048, 2048, DetailMapQuestion::YesNo, "This detail normal is 2048x2048.\n\nA 2048x2048 detail map", true},
        {1024, 1024, DetailMapQuestion::YesNo, "This detail normal is 1024x1024.\n\nA 1024x1024", true},
        {512, 512, DetailMapQuestion::None, "", false},
        {300, 300, DetailMapQuestion::YesNo, "This detail normal is 300x300, which is not a square power of two.", false},
        {1024, 512, DetailMapQuestion::YesNo, "This detail normal is 1024x512, which is not a square power of two.", true},
        {16, 16, DetailMapQuestion::YesNo, "This detail normal is only 16x16. The engine expects at least 32.", false},
    };
    for (const Case& c : cases) {
        const DetailMapQuestion q = DetailNormalQuestion(c.width, c.height);
        EXPECT_EQ(q.kind, c.kind) << c.width << "x" << c.height;
        // Searching backwards from position 0 can only match at the start, which makes this a
        // "starts with" check.
        EXPECT_EQ(q.text.rfind(c.start, 0), 0u) << q.text;
        // Both sides are truth values, so a budget sentence that turns up where none belongs fails
        // just like a missing one.
        EXPECT_EQ(q.text.find("detail map takes about") != std::string::npos, c.budget) << q.text;
    }
    EXPECT_EQ(DetailNormalQuestion(300, 300).text,
              "This detail normal is 300x300, which is not a square power of two.\n\nIt will still tile correctly, "
              "but it mips less cleanly and the engine notes it in the log. 256x256 is the recommended "
              "size.\n\nLoad it anyway?");
    EXPECT_EQ(DetailNormalQuestion(16, 16).text,
              "This detail normal is only 16x16. The engine expects at least 32.\n\nLoad it anyway?");
    // The budget quoted in the offer is that of the resampled map, not of the 4096x4096 original:
    // 2048 * 2048 * 4 bytes is 16.0 MB.
    const std::string resample = DetailNormalQuestion(4096, 4096).text;
    EXPECT_NE(resample.find("Resample it to 2048x2048 now? It will be stored in the pod as a PNG.\n\nA 2048x2048 "
                            "detail map takes about 16.0 MB"),
              std::string::npos)
        << resample;
    EXPECT_NE(resample.find(" 256x256 is the recommended size and is usually plenty for a tiling detail normal."),
              std::string::npos);
    EXPECT_EQ(UnreadableSizeQuestion("bad header").text,
              "Ormel could not read the size of this image (bad header).\n\nIt will be packed as-is. Load it "
              "anyway?");
}

TEST(DetailMapChoiceTest, MaskQuestions)
{
    EXPECT_EQ(MaskQuestion(kDetailTerrainMask, true, 0, "", 4, 4).kind, DetailMapQuestion::None);
    EXPECT_EQ(MaskQuestion(kDetailWaterMask, false, 0, "could not be decoded", 4, 4).text,
              "Ormel could not check whether this mask is greyscale (could not be decoded).\n\nLoad it anyway?");
    // The total in the sentence is width times height, here 4 * 4 = 16; only the count of coloured
    // pixels is passed in.
    EXPECT_EQ(MaskQuestion(kDetailTerrainMask, false, 3, "", 4, 4).text,
              "This mask is not greyscale - 3 of its 16 pixels have different red, green and blue.\n\nThe usual "
              "cause is the exported colour reference being flattened into the saved file. The engine reads those "
              "colours as mask values, so ground you never painted gets a strength you never asked for: it looks "
              "right here and wrong in game.\n\nLoad it anyway?");
    // Unequal sides show that the total is a product: 2 * 3 = 6. The water wording differs from
    // the terrain one in two places, the named reference file and the "water you never painted".
    const std::string water = MaskQuestion(kDetailWaterMask, false, 1, "", 2, 3).text;
    EXPECT_NE(water.find("1 of its 6 pixels"), std::string::npos);
    EXPECT_NE(water.find("reference (MaskArt\\<stem>_MASK_ref.png, which water masks are painted over too) being"),
              std::string::npos);
    EXPECT_NE(water.find("so water you never painted"), std::string::npos);
}

TEST(DetailMapChoiceTest, LabelsAndTitles)
{
    // Without a size there is no map to describe: a normal falls back to "(generated)" and a mask
    // to "(none)", whatever the flag says.
    EXPECT_EQ(DetailMapLabel(kDetailTerrainNormal, std::nullopt, "", false, "HILLS"), "(generated)");
    EXPECT_EQ(DetailMapLabel(kDetailWaterNormal, std::nullopt, "", false, "HILLS"), "(generated)");
    EXPECT_EQ(DetailMapLabel(kDetailTerrainMask, std::nullopt, "", false, "HILLS"), "(none)");
    EXPECT_EQ(DetailMapLabel(kDetailWaterMask, std::nullopt, "", true, "HILLS"), "(none)");
    // Sizes round to the nearest KB with halves going up: 1 byte gives 0, 511 gives 0, 512 gives 1
    // and 1536 gives 2.
    EXPECT_EQ(DetailMapLabel(kDetailTerrainMask, 1, ".TGA", false, "HILLS"), "TGA  0 KB");
    EXPECT_EQ(DetailMapLabel(kDetailTerrainMask, 1536, "", false, "HILLS"), "PNG  2 KB");
    EXPECT_EQ(DetailMapLabel(kDetailWaterMask, 12288, ".PNG", true, "HILLS"), "ART\\HILLS_WMSK.PNG  -  12 KB");
    EXPECT_EQ(DetailMapLabel(kDetailTerrainNormal, 511, "", true, "HILLS"), "ART\\HILLS_DTL.PNG  -  0 KB");
    EXPECT_EQ(DetailMapLabel(kDetailWaterNormal, 512, ".TGA", true, ""), "TGA  1 KB");

    EXPECT_STREQ(DetailMapOpenTitle(kDetailTerrainMask), "Select Painted Terrain Mask");
    EXPECT_STREQ(DetailMapTitle(kDetailWaterNormal), "Water Detail Normal");
    EXPECT_STREQ(DetailMapFileTitle(kDetailTerrainMask), "Terrain map");
    EXPECT_STREQ(DetailMapFileTitle(kDetailWaterMask), "Water map");
    EXPECT_EQ(DetailMapSizeError(kDetailWaterNormal), "That file is empty or improbably large for a water map.");
}

TEST(DetailMapChoiceTest, StartFolderPrefersMaskArtBesideArt)
{
    // Stands in for the disk and knows one folder only, so the results don't depend on the
    // machine.
    auto exists = [](const std::string& folder) { return folder == "/game/MaskArt"; };
    EXPECT_EQ(DetailMapStartFolder("/game/ART", exists), "/game/MaskArt");
    // A trailing slash must not count as a folder level, or MaskArt would be looked for inside ART
    // instead of beside it.
    EXPECT_EQ(DetailMapStartFolder("/game/ART/", exists), "/game/MaskArt");
    EXPECT_EQ(DetailMapStartFolder("/other/ART", exists), "/other/ART");
    EXPECT_EQ(DetailMapStartFolder("", exists), "");
}

TEST(DetailMapChoiceTest, ChosenFilesReadWithTheirReason)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("ormel-chosen-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path empty = folder / "empty.png";
    const fs::path some = folder / "some.png";
    std::ofstream(empty).close();
    // The unnamed stream is closed at the end of this statement, so all five bytes are in the file
    // before it is read below.
    std::ofstream(some, std::ios::binary) << "12345";
    EXPECT_EQ(ReadChosenFile((folder / "missing.png").string(), 100).error, ChosenFileError::CannotOpen);
    EXPECT_EQ(ReadChosenFile(folder.string(), 100).error, ChosenFileError::CannotOpen);
    EXPECT_EQ(ReadChosenFile(empty.string(), 100).error, ChosenFileError::Empty);
    // The limit is inclusive: five bytes are too many for a limit of 4 but pass with a limit of 5.
    EXPECT_EQ(ReadChosenFile(some.string(), 4).error, ChosenFileError::TooLarge);
    const ChosenFile read = ReadChosenFile(some.string(), 5);
    EXPECT_EQ(read.error, ChosenFileError::None);
    EXPECT_EQ(read.bytes, (std::vector<uint8_t>{'1', '2', '3', '4', '5'}));
    fs::remove_all(folder);
}
