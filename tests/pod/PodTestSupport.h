#pragma once

// Small pods and files for the pod tests, spelled out byte by byte from the
// directory layout: u32 count, 80-byte label, 40-byte entries {32-byte name,
// u32 size, u32 offset}, then the data.

#include "track/TrackObject.h"
#include "track/TrackPOD.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace podtest {

inline std::vector<uint8_t> ReadDataFile(const std::string& name)
{
    std::ifstream in(std::string(ORMEL_TEST_DATA) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void PutU32(std::vector<uint8_t>& out, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

struct Item
{
    std::string name;
    std::vector<uint8_t> data;
};

// Entries laid out one after another behind the directory.
inline std::vector<uint8_t> MakePod(const std::vector<Item>& items, const std::string& label = "test")
{
    std::vector<uint8_t> out(84 + 40 * items.size(), 0);
    PutU32(out, 0, static_cast<uint32_t>(items.size()));
    for (std::size_t i = 0; i < label.size() && i < 80; ++i)
        out[4 + i] = static_cast<uint8_t>(label[i]);
    uint32_t offset = static_cast<uint32_t>(out.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::size_t at = 84 + 40 * i;
        for (std::size_t c = 0; c < items[i].name.size() && c < 32; ++c)
            out[at + c] = static_cast<uint8_t>(items[i].name[c]);
        PutU32(out, at + 32, static_cast<uint32_t>(items[i].data.size()));
        PutU32(out, at + 36, offset);
        offset += static_cast<uint32_t>(items[i].data.size());
    }
    for (const Item& item : items)
        out.insert(out.end(), item.data.begin(), item.data.end());
    return out;
}

inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// An object of the type at a slot, at x and z in half-feet.
inline TrackObject& AddObject(CTrackPOD& track, long slot, int type, int32_t x, int32_t z)
{
    auto object = std::make_unique<TrackObject>();
    object->type = type;
    object->x = x;
    object->z = z;
    TrackObject& kept = *object;
    track.objects.Set(slot, std::move(object));
    return kept;
}

// A .BIN of one textured triangle.
inline std::vector<uint8_t> TriangleModel(const std::string& texture)
{
    std::vector<uint8_t> bytes;
    auto w = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    w(20);
    w(65535);
    w(2);
    w(0);
    w(3);
    for (int v : {0, 0, 0, 100, 0, 0, 0, 0, 100})
        w(static_cast<uint32_t>(v));
    w(13);
    w(0);
    for (std::size_t i = 0; i < 16; ++i)
        bytes.push_back(i < texture.size() ? static_cast<uint8_t>(texture[i]) : 0);
    w(14);
    w(3);
    for (int i = 0; i < 4; ++i)
        w(0);
    for (int i = 0; i < 3; ++i) {
        w(static_cast<uint32_t>(i));
        w(0);
        w(0);
    }
    w(0);
    return bytes;
}

} // namespace podtest
