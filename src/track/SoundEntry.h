#pragma once

// A custom sound of the track: a WAV file that objects name, carried in the pod.

#include "platform/Blob.h"
#include "platform/ByteReader.h"

#include <cstdint>
#include <string>
#include <string_view>

class SoundEntry
{
public:
    static constexpr int kNameCapacity = 32;

    // Bit 0 set: a continuous, looping sound; clear: an impact sound.
    uint32_t flags = 0;

    // "SOUND\" followed by the file name, at most 31 characters.
    const std::string& GetName() const { return name_; }
    void SetName(std::string_view name);
    std::size_t GetDataSize() const { return platform::BlobSize(data_); }
    const platform::Blob& GetData() const { return data_; }
    void SetData(platform::Blob data) { data_ = std::move(data); }

    // Sets the name and reads byteCount bytes of sound data.
    bool Read(platform::ByteReader& in, std::string_view name, std::size_t byteCount);
    // False without data.
    bool WriteData(platform::ByteWriter& out) const;

private:
    std::string name_;
    platform::Blob data_;
};
