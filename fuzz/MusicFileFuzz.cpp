// A music file chosen for a track: its kind from the first bytes, whether the
// track's game takes it, and the stock tune named by a stock reference.
#include "FuzzSupport.h"

#include "track/MusicChoice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    const MusicFormat format = DetectMusicFormat(bytes);
    FUZZ_CHECK(format >= kMusicMod && format <= kMusicStock);
    const std::string mtm2 = CheckMusicFile(bytes, true);
    const std::string mtm1 = CheckMusicFile(bytes, false);
    FUZZ_CHECK(mtm2.empty() || mtm1.empty() || format == kMusicStock || format == kMusicOgg);
    const std::string name = StockMusicStartName(platform::MakeBlob(bytes));
    FUZZ_CHECK(name == "BREAK" || name.size() <= (size > 6 ? size - 6 : 0));
    return 0;
}
