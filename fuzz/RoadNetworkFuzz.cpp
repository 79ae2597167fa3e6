// The road network chunk ("OMRN"); the first byte picks the world size and
// whether pieces resolve.
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "roads/RoadNetwork.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    const uint8_t choice = fuzz::TakeByte(bytes);
    // One network serves every input; setting its size empties it.
    static CRoadNetwork network;
    network.SetGridSize(choice & 1 ? 512 : 256);
    PieceIndexLookup lookup;
    if (choice & 2)
        lookup = [](std::string_view set, std::string_view piece) {
            return static_cast<int>((set.size() + piece.size()) % 5) - 1;
        };
    platform::ByteReader in(bytes);
    int bad = 0;
    std::string error;
    const int result = network.Read(in, lookup, &bad, &error);
    FUZZ_CHECK(in.Ok());
    FUZZ_CHECK(in.Offset() <= bytes.size());
    if (result != 0)
        return 0;
    // A network that was read is written and read back.
    platform::ByteWriter out;
    if (network.Write(out, PieceNameLookup()) != 0)
        return 0;
    static CRoadNetwork again;
    again.SetGridSize(network.GetGridSize());
    platform::ByteReader back(out.Bytes());
    FUZZ_CHECK(again.Read(back, lookup, nullptr, nullptr) == 0);
    return 0;
}
