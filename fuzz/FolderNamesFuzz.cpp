// Feeds folder listings to the once-listed folder names an extraction looks
// its files up in: what they learn of the files made after the listing, and
// whether the folder can be listed, must answer as a listing read afresh
// does. The input is lines: "+name" makes a file and tells the listings of
// it, as an extraction does; "-name" makes a file before the first look-up,
// as the user's own files are; any other line is a look-up (a game name,
// separators and ".." included).

#include "FuzzSupport.h"
#include "platform/Paths.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// A name a file may be made under in one folder: no separator, no NUL, not
// "." or "..", and short.
bool FileNameFits(std::string_view name)
{
    return !name.empty() && name.size() <= 64 && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void MakeFile(const fs::path& path)
{
    std::ofstream out(path, std::ios::binary);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static unsigned run = 0;
    const fs::path folder = fuzz::TempFolder() / ("folder" + std::to_string(run++));
    std::error_code ec;
    fs::create_directory(folder, ec);
    if (ec)
        fuzz::Broken("cannot create the folder");
    platform::FolderNames names;
    bool lookedUp = false;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int lines = 0; !text.empty() && lines < 64; ++lines) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const char kind = line.empty() ? ' ' : line[0];
        const std::string_view name = line.empty() ? line : line.substr(1);
        if ((kind == '+' || (kind == '-' && !lookedUp)) && FileNameFits(name)) {
            MakeFile(folder / std::string(name));
            if (kind == '+')
                names.Add(folder / std::string(name));
            continue;
        }
        lookedUp = true;
        FUZZ_CHECK(names.Find(folder, line) == platform::FolderNames().Find(folder, line));
        FUZZ_CHECK(names.Unreadable(folder) == platform::FolderNames().Unreadable(folder));
    }
    fs::remove_all(folder, ec);
    return 0;
}
