#pragma once

// A truck start of the situation file: slot 0 is the unused "Your Truck"
// entry, slots 1 to 8 the vehicles.

#include "platform/ByteReader.h"

#include <cstdint>
#include <string>
#include <string_view>

class CTrackPOD;

struct TruckEntry
{
    static constexpr int kFileNameCapacity = 20;

    int32_t x = 8192; // half-feet
    int32_t z = 8192;
    int32_t y = 100; // 2-ft steps
    float theta = 0.0f;
    float phi = 0.0f;
    float psi = 0.0f;           // heading
    int32_t courseToFollow = 0; // ap.courseToFollow, 0..4

    const std::string& GetFileName() const { return truckFile_; }
    // At most 19 characters.
    void SetFileName(std::string_view name);

    // The project file record: x, z, y, theta, phi, psi, course, four
    // reserved words, then the file name as a length-prefixed string. Read
    // changes nothing when the record is cut short.
    bool Read(platform::ByteReader& in);
    void Write(platform::ByteWriter& out) const;

private:
    std::string truckFile_;
};

// The project file's nine truck records in slot order.
bool ReadTrucks(platform::ByteReader& in, CTrackPOD& track);
void WriteTrucks(platform::ByteWriter& out, const CTrackPOD& track);
