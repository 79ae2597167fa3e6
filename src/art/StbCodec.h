#pragma once

// The picture decoder (stb_image) and the deflate encoder (stb_image_write)
// behind the image module, kept behind a small interface so that every decode
// runs with a cap on what it may allocate: a file whose compressed data
// expands far beyond its declared size is refused instead of taking gigabytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct StbFree
{
    void operator()(uint8_t* pixels) const;
};
using StbPixels = std::unique_ptr<uint8_t, StbFree>;

// The declared size of the picture the bytes start with, read from its header.
bool StbInfo(std::span<const uint8_t> bytes, int& width, int& height);

// Decodes to channels (1..4) 8-bit samples a pixel, top row first. No single
// allocation of the decoder may exceed allocationCap bytes. Null on failure,
// with the decoder's reason in StbFailureReason(); a TGA must hold every
// pixel its header promises, and a PNG's chunk CRC-32s and the Adler-32 of
// its compressed pixel data must match (the decoder itself checks neither).
StbPixels StbLoad(std::span<const uint8_t> bytes, int channels, std::size_t allocationCap, int& width,
                  int& height);

// The reason the last failed call of this thread gave, or null.
const char* StbFailureReason();

// The reason StbLoad gives for a TGA whose pixel data ends before its last
// pixel (the decoder itself would fill the rest with zeros or leave it unset).
inline constexpr const char* kStbCutShortReason = "the file may be damaged (its pixel data is cut short)";
// The reasons StbLoad gives for a PNG whose bytes do not match its checksums
// or end inside a chunk.
inline constexpr const char* kStbPngChunkCutReason = "the file may be damaged (a PNG chunk is cut short)";
inline constexpr const char* kStbPngCrcReason =
    "the file may be damaged (a PNG chunk fails its CRC-32 check)";
inline constexpr const char* kStbPngAdlerReason =
    "the file may be damaged (its pixel data fails its Adler-32 check)";
// Whether a failure reason is one of those above: bytes that are missing or
// wrong, rather than a picture the decoder does not take.
bool StbReasonIsDamage(const char* reason);

// The structure checks StbLoad runs before the decoder, for bytes that are
// kept as they are rather than decoded. False with the reason in
// StbFailureReason().
// A TGA's bytes reach its last pixel (header, id field, colour map and the
// pixels raw or in run-length packets); the reason is kStbCutShortReason.
bool TgaPixelDataComplete(std::span<const uint8_t> bytes);
// How far a PNG is checked: its chunks' CRC-32s, or also the Adler-32 of its
// pixel data, which needs the data inflated.
enum class PngCheck
{
    Chunks,
    ChunksAndPixels,
};
// The bytes start with the PNG signature and every chunk up to IEND is whole
// and matches its CRC-32; with the pixels, the inflated IDAT data also
// matches its Adler-32 (inflated under the cap a decode of the declared size
// would get).
bool PngChecksumsMatch(std::span<const uint8_t> bytes, PngCheck depth);
// What a picture kept as bytes (a mask, a detail map, an HD picture or
// texture source) gets when it is loaded: a PNG's chunk checksums, a TGA's
// length; a BMP passes. Bytes the decoder takes for none of its formats fail
// with its "unknown image type".
bool StbKeptPictureWhole(std::span<const uint8_t> bytes);

// Whether the decoder takes the bytes for a TGA picture: a TGA has no
// signature, so this is what is left after every format that has one.
bool StbReadsAsTga(std::span<const uint8_t> bytes);

// What a decode of a picture of the declared size may need in one allocation:
// the largest unpacked image (four channels of 32-bit samples, a filter byte
// a row) plus room for the compressed data gathered from the input.
std::size_t StbAllocationCap(int width, int height, std::size_t inputBytes);

// A zlib stream (header, deflate data, Adler-32) of the bytes; no value when
// memory runs out or the data is 2 GiB or more.
std::optional<std::vector<uint8_t>> StbDeflate(std::span<const uint8_t> data);
