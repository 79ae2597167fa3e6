/*
 * Copies a set of files into a folder as one step: either all are there at the end or the ones
 * this call created are removed again. A list entry with a source is a file to copy; one without a
 * source is a name that must be free. LegacyTextureFiles builds such a list for a texture,
 * CopyIntoFolder checks all of it before writing, and RemoveFolderCopies takes a finished copy
 * back.
 */
#include "art/FolderCopy.h"

#include "art/ArtFiles.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Larger than any picture or model the editor reads.
constexpr std::uint64_t kLargestCopiedFile = 256ull * 1024 * 1024;

// The folder's file of the name, in any letter case; in a folder whose names
// cannot be read, only one under the name's own spelling is found.
std::optional<fs::path> FileInFolder(const std::string& folder, const std::string& name)
{
    if (std::optional<fs::path> found = FindArtFile(folder, name))
        return found;
    const fs::path own = fs::path(folder) / name;
    std::error_code ec;
    if (!folder.empty() && fs::is_regular_file(own, ec))
        return own;
    return std::nullopt;
}

} // namespace

bool SameFileBytes(const std::string& path, const std::string& other)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    // The sizes are compared first to spare the reading. The error code is tested again after the
    // second call because that call sets it anew.
    if (ec || fs::file_size(other, ec) != size || ec)
        return false;
    std::ifstream a(path, std::ios::binary), b(other, std::ios::binary);
    if (!a || !b)
        return false;
    std::array<char, 65536> left{}, right{};
    for (;;) {
        a.read(left.data(), std::streamsize(left.size()));
        b.read(right.data(), std::streamsize(right.size()));
        const std::streamsize got = a.gcount();
        if (got != b.gcount() || !std::equal(left.begin(), left.begin() + got, right.begin()))
            return false;
        // Files of exactly 65536 bytes fill the first round without reaching the end, and the
        // second round then gets 0 bytes with both at the end, which counts as equal. A read error
        // gives 0 bytes without the end being reached, so it ends the loop as not equal.
        if (got == 0 || a.eof() || b.eof())
            return a.eof() && b.eof();
    }
}

FolderCopyResult CopyIntoFolder(const std::string& folder, std::span<const FolderFile> files)
{
    FolderCopyResult result;
    // Everything is judged before the first file is written.
    std::vector<const FolderFile*> missing;
    for (const FolderFile& file : files) {
        const std::optional<fs::path> there = FileInFolder(folder, file.name);
        if (!there) {
            if (!file.source.empty())
                missing.push_back(&file);
            continue;
        }
        // A file that is there already is accepted only when its bytes match the source. It is
        // then neither copied nor listed in made, so undoing the copy leaves it in place.
        if (file.source.empty() || !SameFileBytes(file.source, there->string())) {
            result.taken = there->string();
            return result;
        }
    }
    if (!missing.empty() && platform::FolderNames().Unreadable(folder)) {
        // A file of the name in another letter case may be there, and a copy
        // would be written beside it.
        const FolderFile& file = *missing.front();
        result.error = "Could not copy \"" + file.source + "\" into \"" + folder +
                       "\": the folder cannot be listed, so a file named \"" + file.name +
                       "\" in another letter case may be there already. Nothing was copied into it; make "
                       "the folder readable and try again.";
        return result;
    }
    std::vector<fs::path> made;
    // Only targets whose creation succeeded are in the list, so undoing does not touch a file that
    // this call did not create.
    auto undo = [&made] {
        for (const fs::path& path : made)
            platform::RemoveFileQuietly(path);
    };
    for (const FolderFile* file : missing) {
        const fs::path target = fs::path(folder) / file->name;
        std::string err;
        // The source is read whole before its target is created, so an unreadable or too large
        // source leaves no partial file behind.
        const auto bytes = platform::ReadWholeFile(file->source, kLargestCopiedFile, &err);
        if (!bytes || !platform::CreateFileExclusive(target, *bytes, &err)) {
            result.error = "Could not copy \"" + file->source + "\" into \"" + folder + "\": " + err;
            undo();
            return result;
        }
        made.push_back(target);
        // A copy as old as its source: a legacy pair stays no older than its HD picture.
        std::error_code ec;
        const fs::file_time_type time = fs::last_write_time(file->source, ec);
        // A time that cannot be read or set does not fail the copy; the file then keeps the time
        // of its creation.
        if (!ec)
            fs::last_write_time(target, time, ec);
    }
    result.ok = true;
    for (const fs::path& path : made)
        result.made.push_back(path.string());
    return result;
}

void RemoveFolderCopies(const FolderCopyResult& copied)
{
    for (const std::string& path : copied.made)
        platform::RemoveFileQuietly(path);
}

// Lists the names a texture takes up in a folder. For ROCK.RAW these are ROCK.RAW itself, its ACT,
// and ROCK.PNG and ROCK.TGA as names that must be free. If one of the names cannot be formed, only
// the texture itself is listed.
std::vector<FolderFile> LegacyTextureFiles(const std::string& source)
{
    const std::string fileName(FileNamePart(source));
    std::vector<FolderFile> files{{fileName, source}};
    const auto act = SetPathExtension(source, "ACT");
    const auto actName = SetPathExtension(fileName, "ACT");
    const auto pngName = SetPathExtension(fileName, "PNG");
    const auto tgaName = SetPathExtension(fileName, "TGA");
    if (!act || !actName || !pngName || !tgaName)
        return files;
    const std::string actSource = ResolveNameCase(*act);
    // With a palette beside the source, it is copied under the spelling found. Without one, the
    // name must be free in the folder, or the texture would be paired with a palette that belongs
    // to something else.
    if (IsExistingFile(actSource))
        files.push_back({std::string(FileNamePart(actSource)), actSource});
    else
        files.push_back({*actName, {}});
    files.push_back({*pngName, {}});
    files.push_back({*tgaName, {}});
    return files;
}
