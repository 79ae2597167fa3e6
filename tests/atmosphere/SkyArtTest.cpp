/*
 * Pins how a weather and a track's own sky names become textures. ChooseSkyArt asks a predicate
 * which names exist, so the choice is tested without files, and the raw and palette bytes are
 * vectors built in the tests. Those bytes then pass through a palette into square RGBA textures
 * whose side is derived from the data size or picture size. Short or empty input has to give a
 * defined result at every stage tested here, and the signature strings are compared character for
 * character.
 */
#include "atmosphere/SkyArt.h"

#include "atmosphere/WeatherMask.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// The closure holds its own copy of the set, so it stays valid after the argument is gone. Names
// match exactly, case included.
auto Has(std::set<std::string> names)
{
    return [names](const std::string& n) { return names.count(n) != 0; };
}

} // namespace

TEST(SkyArt, ColoursPerWeather)
{
    EXPECT_EQ(SkyColour(kWeatherClear), (std::array<uint8_t, 3>{150, 170, 200}));
    EXPECT_EQ(SkyColour(kWeatherFoggy), (std::array<uint8_t, 3>{140, 140, 140}));
    EXPECT_EQ(SkyColour(kWeatherDenseFog), (std::array<uint8_t, 3>{139, 139, 139}));
    EXPECT_EQ(SkyColour(kWeatherNight), (std::array<uint8_t, 3>{22, 28, 45}));
    EXPECT_EQ(SkyColour(kWeatherPitchBlack), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST(SkyArt, NamesPerWeatherAndGameWithTheFallbackNoted)
{
    // The set has aliensky.raw and earthsky.act, so getting cloudy2 in the first case cannot be
    // blamed on missing art. It lacks both cclouds files, which the rain case depends on.
    const auto all = Has({"cloudy2.raw", "cloudy2.act", "aliensky.raw", "earthsky.act", "dusksky.raw",
                          "dusksky.act", "nitesky.raw", "nitesky.act", "mysky.raw", "mysky.act"});
    // An MTM1 track under Clear shows cloudy2, not its alien sky, and that is no fallback.
    SkyArtChoice c = ChooseSkyArt("aliensky.raw", "earthsky.act", kWeatherClear, true, all);
    EXPECT_EQ(c.raw, "cloudy2.raw");
    EXPECT_EQ(c.act, "cloudy2.act");
    EXPECT_FALSE(c.fellBack);
    // Only the cleaned names are in the set: the leading blanks, the text after the name and the
    // line ending must all go before the lookup, or this would end in a fallback.
    c = ChooseSkyArt("  mysky.raw junk", "mysky.act\r\n", kWeatherCloudy, false, all);
    EXPECT_EQ(c.raw, "mysky.raw");
    EXPECT_TRUE(c.cloudy);
    c = ChooseSkyArt("mysky.raw", "mysky.act", kWeatherDusk, false, all);
    EXPECT_EQ(c.raw, "dusksky.raw");
    c = ChooseSkyArt("mysky.raw", "mysky.act", kWeatherNight, false, all);
    EXPECT_EQ(c.act, "nitesky.act");
    // Rain's art is missing here: cloudy2, noted, with the names asked for.
    c = ChooseSkyArt("mysky.raw", "mysky.act", kWeatherRain, false, all);
    EXPECT_EQ(c.raw, "cloudy2.raw");
    EXPECT_TRUE(c.fellBack);
    EXPECT_EQ(c.askedRaw, "cclouds.raw");
    EXPECT_EQ(c.askedAct, "cclouds.act");
    // The fallback is reached here through the track's own names under Clear: the raw name is not
    // in the set and the palette name is empty.
    c = ChooseSkyArt("other.raw", "", kWeatherClear, false, all);
    EXPECT_TRUE(c.fellBack);
    EXPECT_EQ(CleanSkyArtName(std::string(60, 'a')).size(), 39u);
}

TEST(SkyArt, SpritesForClearAndNightOnly)
{
    // An assertion that stops the test, because the next line dereferences the result.
    ASSERT_TRUE(SkySpriteFor(kWeatherClear));
    EXPECT_STREQ(SkySpriteFor(kWeatherClear)->raw, "suncram.raw");
    EXPECT_EQ(SkySpriteFor(kWeatherNight)->side, 256);
    EXPECT_FALSE(SkySpriteFor(kWeatherDusk));
}

TEST(SkyArt, TextureSideFor)
{
    struct Case
    {
        int w, h, side;
    };
    // The longer side is rounded down to a power of two and held between 1 and 2048: 300 x 200
    // gives 256, 3000 x 10 gives 2048 despite its short side, and 0 x 0 still gives 1.
    const Case cases[] = {{256, 256, 256},    {300, 200, 256},  {2048, 2048, 2048},
                          {4096, 4096, 2048}, {100, 100, 64},   {1, 1, 1},
                          {0, 0, 1},          {3000, 10, 2048}, {2, 1, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(TextureSideFor(c.w, c.h), c.side) << c.w << "x" << c.h;
}

TEST(SkyArt, BoxResamplingAveragesSixteenSamples)
{
    // 2 x 1: black and white; to 1 x 1 the samples fall half on each.
    const std::vector<uint8_t> rgba{0, 0, 0, 255, 255, 255, 255, 255};
    const auto out = BoxResampleRgba(rgba, 2, 1, 1);
    ASSERT_EQ(out.size(), 4u);
    // Eight white samples of sixteen sum to 2040; adding 8 before the division rounds to the
    // nearest value, 128, where plain truncation would give 127.
    EXPECT_EQ(out[0], (8 * 255 + 8) / 16);
    EXPECT_EQ(out[3], 255);
    EXPECT_TRUE(BoxResampleRgba(rgba, 3, 1, 1).empty()); // too few bytes
}

TEST(SkyArt, PaletteMixingAndCloudyGrey)
{
    Palette768 base{};
    base.fill(9);
    // 600 bytes are 200 whole colours, so the file stops inside the range that SkyPalette copies.
    // From byte 576 on, the values run from 76 to 99, which lets each be traced back to its
    // offset.
    std::vector<uint8_t> act(600, 0);
    for (std::size_t i = 576; i < act.size(); ++i)
        act[i] = uint8_t(i - 500);
    const Palette768 p = SkyPalette(base, act, false);
    // Entry 230 begins at palette byte 690 and takes file byte 576, which is colour 192: the
    // copied block moves up by 38 entries.
    EXPECT_EQ(p[230 * 3], 76);      // byte 576
    EXPECT_EQ(p[230 * 3 + 23], 99); // byte 599, the last in the file
    EXPECT_EQ(p[230 * 3 + 24], 9);  // past the file: the base stays
    // Byte 689, the last one before the block, must keep the base value.
    EXPECT_EQ(p[229 * 3 + 2], 9);
    const Palette768 grey = SkyPalette(base, act, true);
    EXPECT_EQ(grey[230 * 3], CloudyGrey(76, 77, 78));
    EXPECT_EQ(grey[230 * 3], grey[230 * 3 + 1]);
    // White comes out one below full, so callers cannot count on 255 staying 255.
    EXPECT_EQ(CloudyGrey(255, 255, 255), 254);
    // A whole palette from a short file is black past its end.
    const Palette768 whole = PaletteFromAct(std::vector<uint8_t>(10, 200));
    // Ten bytes end inside colour 3: its red, byte 9, is read from the file, while its green and
    // blue stay 0.
    EXPECT_EQ(whole[9], 200);
    EXPECT_EQ(whole[10], 0);
    EXPECT_NE(Fnv1a32(whole), Fnv1a32(base));
    // With no input the hash is the FNV-1a offset basis itself.
    EXPECT_EQ(Fnv1a32({}), 2166136261u);
}

TEST(SkyArt, RawSkySidesAndShortFiles)
{
    // Red equals the colour index, so the red bytes checked below show directly which index was
    // read.
    Palette768 palette{};
    for (int i = 0; i < 256; ++i)
        palette[std::size_t(i) * 3] = uint8_t(i);
    // 4096 bytes are exactly 64 x 64, so the side comes from the file size.
    const PreviewTexture small = SkyTextureFromRaw(std::vector<uint8_t>(4096, 7), palette);
    EXPECT_EQ(small.side, 64);
    EXPECT_EQ(small.cap[0], 7);
    // Ten bytes match no accepted square, so the side is 256 and the other 65,526 pixels are
    // filled from index 0.
    const PreviewTexture shortFile = SkyTextureFromRaw(std::vector<uint8_t>(10, 5), palette);
    EXPECT_EQ(shortFile.side, 256);
    ASSERT_EQ(shortFile.rgba.size(), 256u * 256u * 4u);
    EXPECT_EQ(shortFile.rgba[9 * 4], 5);
    EXPECT_EQ(shortFile.rgba[10 * 4], 0); // past the end reads index 0
    EXPECT_EQ(shortFile.rgba[10 * 4 + 3], 255);
    EXPECT_EQ(SkyTextureFromRaw({}, palette).cap[0], 0);
}

TEST(SkyArt, ReplacementPictureIsResampledAndItsCapAveraged)
{
    std::vector<uint8_t> rgba(300 * 200 * 4, 100);
    const PreviewTexture t = SkyTextureFromImage(rgba, 300, 200, false);
    EXPECT_EQ(t.side, 256);
    EXPECT_EQ(t.rgba.size(), 256u * 256u * 4u);
    EXPECT_EQ(t.cap[0], 100);
    // The source alpha is 100 like every other byte, yet the texture comes out opaque.
    EXPECT_EQ(t.rgba[3], 255);
}

TEST(SkyArt, SpriteAndGlowSidesAndAlpha)
{
    // 4096 is 64 squared, which overrides the nominal 128; 5000 is no square, so the nominal side
    // stands.
    EXPECT_EQ(RawArtSide(64 * 64, 128), 64);
    EXPECT_EQ(RawArtSide(5000, 128), 128);
    EXPECT_EQ(RawArtSide(1, 64), 1);
    EXPECT_EQ(RawArtSide(2048 * 2048, 64), 64); // beyond 1,024: the nominal side
    Palette768 act{};
    act[3] = 8; // colour 1: red 8, visible
    act[6] = 7; // colour 2: all channels at most 7, transparent
    // Four bytes make a 2 x 2 texture, whatever the nominal 64 says. The alphas of indices 0, 1
    // and 2 are at bytes 3, 7 and 11.
    std::vector<uint8_t> raw{0, 1, 2, 3};
    const PreviewTexture withAct = GlowTextureFromRaw(raw, act, Palette768{}, 64);
    EXPECT_EQ(withAct.side, 2);
    EXPECT_EQ(withAct.rgba[3], 0);
    EXPECT_EQ(withAct.rgba[7], 255);
    EXPECT_EQ(withAct.rgba[11], 0);
    // Without its own palette the alpha follows the index, not the colour: index 2 is opaque
    // although the base palette is all black.
    const PreviewTexture without = GlowTextureFromRaw(raw, std::nullopt, Palette768{}, 64);
    EXPECT_EQ(without.rgba[3], 0);
    EXPECT_EQ(without.rgba[11], 255);
    // Being a square is not enough: 100 bytes would fit 10 x 10, but the nominal side is used.
    EXPECT_EQ(SpriteTextureFromRaw(std::vector<uint8_t>(100), act, 128).side, 128);
}

TEST(SkyArt, SignaturesAndReplacementNames)
{
    // The hash is padded to eight lowercase hex digits, so its field has a fixed width.
    EXPECT_EQ(SkySignature(3, "cloudy2.raw", "cloudy2.act", true, 0xABC),
              "3|cloudy2.raw|cloudy2.act|1|00000abc");
    EXPECT_EQ(SpriteSignature(4, "moon.raw"), "4|moon.raw");
    EXPECT_EQ(GlowSignature(5, "headlite.raw", 0xDEADBEEF), "5|headlite.raw|deadbeef");
    EXPECT_EQ(WeatherArtCandidate("cloudy2.raw", "PNG"), "cloudy2.PNG");
    // Sixty characters plus the extension would be 64; the result is held to 46.
    EXPECT_EQ(WeatherArtCandidate(std::string(60, 'x'), "TGA").size(), 46u);
    EXPECT_FALSE(DecodeWeatherArtImage(std::vector<uint8_t>(40, 0), "x.PNG"));
}
