/*
 * Limits a truck's file name to its capacity and moves truck records to and from the project
 * stream. Nothing in the stream names a field, so Read and Write must keep the same order and
 * sizes.
 */
#include "track/TruckEntry.h"

#include "track/PascalString.h"
#include "track/TrackPOD.h"

#include <algorithm>

void TruckEntry::SetFileName(std::string_view name)
{
    // Without a NUL, find gives npos, which min turns into the full length.
    name = name.substr(0, std::min(name.find('\0'), name.size()));
    truckFile_.assign(name.substr(0, kFileNameCapacity - 1));
}

bool TruckEntry::Read(platform::ByteReader& in)
{
    // Filled aside and moved over this entry last, so a short record leaves it as it was.
    TruckEntry record;
    in.ReadS32(record.x);
    in.ReadS32(record.z);
    in.ReadS32(record.y);
    in.ReadF32(record.theta);
    in.ReadF32(record.phi);
    in.ReadF32(record.psi);
    in.ReadS32(record.courseToFollow);
    in.Skip(4 * 4); // reserved
    std::string name;
    ReadPascalString(in, kFileNameCapacity, name);
    if (!in.Ok())
        return false;
    record.truckFile_ = std::move(name);
    *this = std::move(record);
    return true;
}

void TruckEntry::Write(platform::ByteWriter& out) const
{
    out.WriteS32(x);
    out.WriteS32(z);
    out.WriteS32(y);
    out.WriteF32(theta);
    out.WriteF32(phi);
    out.WriteF32(psi);
    out.WriteS32(courseToFollow);
    out.WriteZeros(4 * 4);
    WritePascalString(out, truckFile_);
}

bool ReadTrucks(platform::ByteReader& in, CTrackPOD& track)
{
    for (auto& truck : track.trucks)
        if (!truck.Read(in))
            return false;
    return true;
}

void WriteTrucks(platform::ByteWriter& out, const CTrackPOD& track)
{
    for (const auto& truck : track.trucks)
        truck.Write(out);
}
