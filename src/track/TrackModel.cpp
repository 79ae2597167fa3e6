/*
 * Loads a track model from a stream, a byte span or a shared blob, keeps the file's bytes and
 * writes them out again on request. The stream and span loaders end in LoadFromBlob, which picks a
 * parser by the first word. Keyframe names are not cached on loading but read from the kept bytes
 * when asked for. Separately, a remembered source path and write time serve to notice changes on
 * disk and to find the surface mesh file beside the model.
 */
#include "track/TrackModel.h"

#include "platform/ByteReader.h"
#include "platform/Endian.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "track/Units.h"

#include <algorithm>
#include <istream>
#include <new>
#include <ostream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFormTag = 0x4D524F46; // "FORM" read as a little-endian word

// Stream reads grow the block step by step, so a byte count larger than the
// file fails at the file's end instead of allocating it up front.
constexpr std::size_t kReadStep = std::size_t(1) << 20;

std::optional<fs::file_time_type> WriteTimeOf(const std::string& path)
{
    std::error_code error;
    auto time = fs::last_write_time(fs::path(path), error);
    if (error)
        return std::nullopt;
    return time;
}

struct KeyframeLayout
{
    std::size_t nameSize = 0;
    int count = 0;
};

// Names follow a 24-byte header, and the count is limited by the type's maximum and by what the
// bytes can hold. A type 32 file of 60 bytes has room for (60 - 24) / 16 = 2 names, so a stored 5
// becomes 2; a negative count becomes 0. Other types give a count of 0.
KeyframeLayout KeyframeLayoutOf(std::span<const uint8_t> bytes)
{
    KeyframeLayout layout;
    if (bytes.size() < 24)
        return layout;
    const uint32_t type = ReadU32LE(bytes.data());
    int maximum = 0;
    if (type == 32) {
        layout.nameSize = 16;
        maximum = 16;
    } else if (type == 65) {
        layout.nameSize = 64;
        maximum = 64;
    } else {
        return layout;
    }
    const auto stored = static_cast<int32_t>(ReadU32LE(bytes.data() + 8));
    const auto fit = static_cast<int>((bytes.size() - 24) / layout.nameSize);
    layout.count = std::clamp(stored, 0, std::min(maximum, fit));
    return layout;
}

} // namespace

// Leaves the source path, its time and podSurfaceMesh_ alone; SetSourcePath resets those.
void CTrackModel::Reset(std::string_view name)
{
    name_ = std::string(name.substr(0, std::min<std::size_t>(name.size(), kNameCapacity - 1)));
    file_.reset();
    vertices_.clear();
    facets_.clear();
    animationNames_.clear();
    warning_.clear();
}

void CTrackModel::Warn(std::string_view text)
{
    // The first warning stands until the next Reset; later ones are dropped.
    if (warning_.empty())
        warning_ = std::string(text.substr(0, std::min(text.size(), kWarningCapacity - 1)));
}

void CTrackModel::ComputeBase()
{
    // Starting from 0 gives a model with no vertex below 0 a base of -31; a lowest y of -10 gives
    // -41. The 64-bit subtraction and the clamp keep a y near INT32_MIN from wrapping.
    int32_t lowest = 0;
    for (const ModelVertex& vertex : vertices_)
        lowest = std::min(lowest, vertex.y);
    base_ = fileBase_ = static_cast<int32_t>(std::max<int64_t>(int64_t(lowest) - 31, INT32_MIN));
}

bool CTrackModel::LoadFromFile(std::istream* file, std::string_view name, std::size_t byteCount)
{
    Reset(name);
    if (!file || byteCount < 4)
        return false;
    std::vector<uint8_t> bytes;
    try {
        std::size_t done = 0;
        while (done < byteCount) {
            const std::size_t step = std::min(kReadStep, byteCount - done);
            bytes.resize(done + step);
            file->read(reinterpret_cast<char*>(bytes.data() + done), static_cast<std::streamsize>(step));
            const auto got = static_cast<std::size_t>(std::max<std::streamsize>(file->gcount(), 0));
            done += std::min(got, step);
            // The stream ended before byteCount, so the load fails and the model stays reset.
            if (got < step)
                return false;
        }
        return LoadFromBlob(platform::MakeBlob(std::move(bytes)), name);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CTrackModel::LoadFromBytes(std::span<const uint8_t> bytes, std::string_view name)
{
    Reset(name);
    if (bytes.size() < 4)
        return false;
    try {
        return LoadFromBlob(platform::MakeBlob(bytes), name);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CTrackModel::LoadFromBlob(platform::Blob file, std::string_view name)
{
    Reset(name);
    if (platform::BlobSize(file) < 4)
        return false;
    file_ = std::move(file);
    const std::span<const uint8_t> bytes = platform::BlobBytes(file_);
    try {
        // This little-endian word selects the parser. Any value not listed returns false, yet the
        // bytes remain in file_ and WriteFileData can still write them.
        const uint32_t first = ReadU32LE(bytes.data());
        if (first == 20 || first == 32 || first == 65)
            return ParseBin(bytes);
        if (first == kFormTag)
            return ImportLwob(bytes);
    } catch (const std::bad_alloc&) {
        // Partly read geometry is dropped, so running out of memory does not leave half a model
        // behind.
        vertices_.clear();
        facets_.clear();
        Warn(name_ + ": out of memory while reading the model");
    }
    return false;
}

bool CTrackModel::WriteFileData(std::ostream& out) const
{
    if (!file_)
        return false;
    out.write(reinterpret_cast<const char*>(file_->data()), static_cast<std::streamsize>(file_->size()));
    return static_cast<bool>(out);
}

bool CTrackModel::WriteFileData(platform::ByteWriter& out) const
{
    if (!file_)
        return false;
    out.WriteBytes(*file_);
    return true;
}

const ModelVertex* CTrackModel::GetVertex(int n) const
{
    return n >= 0 && n < GetVertexCount() ? &vertices_[static_cast<std::size_t>(n)] : nullptr;
}

const ModelFacet* CTrackModel::GetFacet(int n) const
{
    return n >= 0 && n < GetFacetCount() ? &facets_[static_cast<std::size_t>(n)] : nullptr;
}

void CTrackModel::SetSourcePath(std::string_view path)
{
    // The old path, time and pod mark go first, so an empty, overlong or unreachable path leaves
    // none of them set. A path is kept only together with a write time, which HasChangedOnDisk
    // compares against.
    sourcePath_.clear();
    sourceTime_.reset();
    podSurfaceMesh_ = false;
    if (path.empty() || path.size() >= kSourcePathCapacity)
        return;
    std::string kept(path);
    if (auto time = WriteTimeOf(kept)) {
        sourcePath_ = std::move(kept);
        sourceTime_ = time;
    }
}

bool CTrackModel::HasChangedOnDisk() const
{
    if (sourcePath_.empty() || !sourceTime_)
        return false;
    auto time = WriteTimeOf(sourcePath_);
    // A file that has since vanished counts as unchanged, while an earlier time counts as a change
    // just as a later one does.
    return time && *time != *sourceTime_;
}

// Swaps the extension for SRF and looks in the model's own folder. A bare file name is looked up
// in the current folder and returned without a folder, and a directory of that name does not
// count.
std::optional<std::string> FindSurfaceMeshBeside(std::string_view modelPath, platform::FolderNames* names)
{
    // Paths on this platform are long already; the 256 limit is the one the
    // side file's name was always held to.
    if (modelPath.empty() || modelPath.size() >= 256)
        return std::nullopt;
    auto meshPath = ReplaceExtension(modelPath, "SRF");
    if (!meshPath)
        return std::nullopt;
    std::string folder;
    std::string file = *meshPath;
    if (auto slash = meshPath->find_last_of("\\/"); slash != std::string::npos) {
        folder = meshPath->substr(0, slash + 1);
        file = meshPath->substr(slash + 1);
    }
    const fs::path in = folder.empty() ? fs::path(".") : fs::path(folder);
    auto found = names ? names->Find(in, file) : platform::FindNoCase(in, file);
    if (!found)
        return std::nullopt;
    std::error_code error;
    if (!fs::exists(*found, error) || fs::is_directory(*found, error))
        return std::nullopt;
    std::string result = folder.empty() ? found->filename().string() : found->string();
    if (result.size() >= CTrackModel::kSourcePathCapacity)
        return std::nullopt;
    return result;
}

std::optional<std::string> CTrackModel::FindSurfaceMeshFile() const
{
    return FindSurfaceMeshBeside(sourcePath_);
}

bool CTrackModel::HasSurfaceMesh() const
{
    // Testing podSurfaceMesh_ first spares the disk lookup.
    return podSurfaceMesh_ || FindSurfaceMeshFile().has_value();
}

int CTrackModel::GetAnimationNameCount() const
{
    return CountKeyframeNames(platform::BlobBytes(file_));
}

std::optional<std::string> CTrackModel::GetAnimationName(int n) const
{
    auto name = GetBinKeyframeName(platform::BlobBytes(file_), n);
    // Upper-casing happens here; GetBinKeyframeName itself does not convert.
    if (name)
        *name = platform::AsciiUpper(*name);
    return name;
}

int CountKeyframeNames(std::span<const uint8_t> bytes)
{
    return KeyframeLayoutOf(bytes).count;
}

std::optional<std::string> GetBinKeyframeName(std::span<const uint8_t> bytes, int n)
{
    const KeyframeLayout layout = KeyframeLayoutOf(bytes);
    if (n < 0 || n >= layout.count)
        return std::nullopt;
    platform::ByteReader in(bytes);
    std::string name;
    // In a type 32 file, n = 2 starts at 24 + 2 x 16 = 56.
    if (!in.Seek(24 + static_cast<std::size_t>(n) * layout.nameSize) ||
        !in.ReadFixedString(layout.nameSize, name))
        return std::nullopt;
    return name;
}

std::optional<std::string> GetBinFirstKeyframeName(std::span<const uint8_t> bytes)
{
    auto name = GetBinKeyframeName(bytes, 0);
    // An empty first name is treated the same as having none.
    if (!name || name->empty())
        return std::nullopt;
    return name;
}
