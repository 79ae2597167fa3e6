// The POD archive's directory and its bounded entry reads.

#include "pod/PodArchive.h"

#include "platform/Endian.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unistd.h>

namespace {

// Both block sizes in this code come from here: the stream's read-ahead in Fill and the stack
// chunk AppendAt copies through.
constexpr std::size_t kStreamBufferSize = 65536;

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 can be.
std::string UpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The file name's base (after the last backslash or slash, up to its last dot), upper case.
std::string BaseNameUpper(std::string_view path)
{
    // Folders go first, so a dot in a folder name is never taken for the extension:
    // "WORLD.OLD\hills" gives "HILLS", and "WORLD\hills.v2.sit" gives "HILLS.V2".
    const std::size_t slash = path.find_last_of("\\/");
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    if (dot != std::string_view::npos)
        file = file.substr(0, dot);
    return UpperAscii(file);
}

// The length test comes first because size() - 4 would wrap on a shorter name and make substr
// throw.
bool EndsWithOmv(std::string_view name)
{
    return name.size() >= 4 && UpperAscii(name.substr(name.size() - 4)) == ".OMV";
}

} // namespace

// ---------------------------------------------------------------------------

PodFile::PodFile() = default;

PodFile::~PodFile()
{
    Close();
}

bool PodFile::Open(const std::filesystem::path& path, std::string& error)
{
    // Releases whatever was open before, so one object can be opened again. After a failure it is
    // closed, not left on the old pod.
    Close();
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        error = "The pod " + path.string() + " cannot be opened.";
        return false;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        Close();
        error = "The pod " + path.string() + " cannot be read.";
        return false;
    }
    // The size is taken once here, and ReadAt and AppendAt check their bounds against it from then
    // on.
    size_ = size;
    return true;
}

void PodFile::OpenBytes(std::vector<uint8_t> bytes)
{
    Close();
    memory_ = std::move(bytes);
    // The flag, not the block's size, marks the pod as open, so an empty block still counts as
    // open with size 0.
    inMemory_ = true;
    size_ = memory_.size();
}

void PodFile::Close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    memory_.clear();
    inMemory_ = false;
    size_ = 0;
}

bool PodFile::IsOpen() const
{
    return file_ != nullptr || inMemory_;
}

bool PodFile::ReadAt(uint64_t offset, std::span<uint8_t> out) const
{
    // Compares by subtraction because offset + out.size() could wrap. In a 100-byte pod, 20 bytes
    // at offset 90 fail since only 10 are left, while 0 bytes at offset 100 pass.
    if (offset > size_ || out.size() > size_ - offset)
        return false;
    // Leaves before memcpy, which must not be given the null pointers that an empty span or block
    // may hold.
    if (out.empty())
        return true;
    if (inMemory_) {
        std::memcpy(out.data(), memory_.data() + offset, out.size());
        return true;
    }
    // The offset is cast to the signed off_t for pread, so larger values are refused here.
    if (!file_ || offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    // Positioned reads leave no shared file position behind, so entry
    // streams over the same pod never disturb one another.
    const int descriptor = fileno(file_);
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so the loop continues from what has arrived. Zero
    // means the file now ends before the size taken in Open, a negative value is an error, and
    // both fail the read.
    while (done < out.size()) {
        const ssize_t n =
            pread(descriptor, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool PodFile::AppendAt(uint64_t offset, uint64_t size, std::vector<uint8_t>& out) const
{
    // The same wrap-free bounds test as ReadAt. The max_size test also keeps the later cast to
    // size_t and the reserve within what a vector can hold.
    if (offset > size_ || size > size_ - offset || size > out.max_size() - out.size())
        return false;
    // The caller's own bytes end here; a failed block read cuts the vector back to this length.
    const std::size_t kept = out.size();
    if (inMemory_) {
        const uint8_t* from = memory_.data() + offset;
        out.insert(out.end(), from, from + size);
        return true;
    }
    // Through a small buffer that stays in the cache, so the bytes land in
    // their final place once.
    out.reserve(kept + static_cast<std::size_t>(size));
    uint8_t chunk[kStreamBufferSize];
    for (uint64_t done = 0; done < size;) {
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size - done, sizeof chunk));
        if (!ReadAt(offset + done, std::span<uint8_t>(chunk, n))) {
            out.resize(kept);
            return false;
        }
        out.insert(out.end(), chunk, chunk + n);
        done += n;
    }
    return true;
}

// ---------------------------------------------------------------------------

bool ReadPodDirectory(const PodFile& file, PodDirectory& directory, std::string& error, PodCountLimits limits)
{
    // Starts from an empty directory so nothing of an earlier pod is mixed in.
    directory = PodDirectory{};
    uint8_t header[kPodHeaderSize];
    if (!file.ReadAt(0, header)) {
        error = "The pod is too short to hold a directory.";
        return false;
    }
    const uint32_t count = platform::ReadU32LE(header);
    // The count is checked before it sizes anything, since it comes straight from the file.
    if (count < limits.minimum || count > limits.maximum) {
        error = "The pod's directory claims " + std::to_string(count) + " entries; a pod holds " +
                std::to_string(limits.minimum) + " to " + std::to_string(limits.maximum) + ".";
        return false;
    }
    // For 3 entries the directory ends at 84 + 3 x 40 = 204. Testing that against the file size
    // before the table is allocated keeps the allocation no larger than the file.
    const uint64_t directoryEnd = kPodHeaderSize + kPodEntrySize * static_cast<uint64_t>(count);
    if (directoryEnd > file.Size()) {
        error = "The pod's directory of " + std::to_string(count) + " entries is cut short.";
        return false;
    }
    const char* label = reinterpret_cast<const char*>(header + 4);
    // strnlen stops at 80 bytes, so a label that fills its field without a NUL does not run into
    // the first entry.
    directory.label.assign(label, strnlen(label, kPodLabelSize));

    std::vector<uint8_t> table(static_cast<std::size_t>(kPodEntrySize * count));
    if (!file.ReadAt(kPodHeaderSize, table)) {
        error = "The pod's directory cannot be read.";
        return false;
    }
    directory.entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = table.data() + static_cast<std::size_t>(i) * kPodEntrySize;
        PodEntry& entry = directory.entries[i];
        const char* name = reinterpret_cast<const char*>(p);
        entry.name.assign(name, strnlen(name, kPodNameLimit));
        // An entry is 32 bytes of name, then the size at 32 and the offset at 36, both
        // little-endian.
        entry.size = platform::ReadU32LE(p + 32);
        entry.offset = platform::ReadU32LE(p + 36);
        // The sum is made in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32
        // bits and pass.
        if (static_cast<uint64_t>(entry.offset) + entry.size > file.Size()) {
            // The message must be built before the directory is reset, because entry refers to an
            // element inside it.
            error = "The pod's entry " + entry.name + " lies past the end of the file.";
            directory = PodDirectory{};
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------

PodEntryStream::PodEntryStream(const PodFile& file, const PodEntry& entry)
    : PodEntryStream(file, entry.offset, entry.size)
{
}

// Only a pointer to the pod is kept, so the PodFile must outlive the stream and stay open while it
// is read.
PodEntryStream::PodEntryStream(const PodFile& file, uint64_t offset, uint64_t size) : file_(&file)
{
    // A window that leaves the file is cut to what the file holds.
    base_ = std::min(offset, file.Size());
    // With a 100-byte file, offset 90 and size 50 give a window of 10 bytes; offset 120 gives base
    // 100 and size 0. The base is clamped first, so this subtraction cannot wrap.
    size_ = std::min(size, file.Size() - base_);
}

void PodEntryStream::Seek(uint64_t position)
{
    // The read-ahead is kept; the readers test whether it still covers the new position, so a
    // short step back costs no file read.
    pos_ = std::min(position, size_);
}

bool PodEntryStream::Read(std::span<uint8_t> out)
{
    if (out.size() > Remaining())
        return false;
    // Serve what the read-ahead holds, the rest straight from the file.
    std::size_t done = 0;
    // This range test appears in every reader. The read-ahead covers entry positions from
    // bufferStart_, and an empty buffer covers none.
    if (pos_ >= bufferStart_ && pos_ < bufferStart_ + buffer_.size()) {
        const std::size_t at = static_cast<std::size_t>(pos_ - bufferStart_);
        done = std::min(out.size(), buffer_.size() - at);
        std::memcpy(out.data(), buffer_.data() + at, done);
    }
    // With 10 buffered bytes left and 50 asked for, done is 10 and 40 come from the file. The
    // position moves only after this succeeds, and the read-ahead is not refilled.
    if (done < out.size() && !file_->ReadAt(base_ + pos_ + done, out.subspan(done)))
        return false;
    pos_ += out.size();
    return true;
}

bool PodEntryStream::ReadRest(uint64_t cap, std::vector<uint8_t>& out)
{
    const uint64_t rest = Remaining();
    // Refused before out is cleared, so a rest over the cap leaves both out and the position as
    // they were.
    if (rest > cap)
        return false;
    out.clear();
    // What the read-ahead holds, the rest straight from the file.
    uint64_t at = pos_;
    if (pos_ >= bufferStart_ && pos_ < bufferStart_ + buffer_.size()) {
        const std::size_t from = static_cast<std::size_t>(pos_ - bufferStart_);
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(rest, buffer_.size() - from));
        out.reserve(static_cast<std::size_t>(rest));
        out.insert(out.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(from),
                   buffer_.begin() + static_cast<std::ptrdiff_t>(from + n));
        at += n;
    }
    // at now stands past the buffered bytes, so only the remainder is appended. On failure out is
    // emptied and the position stays.
    if (!file_->AppendAt(base_ + at, size_ - at, out)) {
        out.clear();
        return false;
    }
    pos_ = size_;
    return true;
}

// Replaces the read-ahead with up to 64 KiB from the current position. It does not move the
// position; Get and ReadLine call it when the buffer does not cover pos_.
bool PodEntryStream::Fill()
{
    const uint64_t rest = Remaining();
    if (rest == 0)
        return false;
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(rest, kStreamBufferSize));
    buffer_.resize(n);
    if (!file_->ReadAt(base_ + pos_, buffer_)) {
        // An empty buffer fails the range test, so bytes of a failed read are never served.
        buffer_.clear();
        return false;
    }
    bufferStart_ = pos_;
    return true;
}

int PodEntryStream::Get()
{
    if (pos_ >= size_)
        return -1;
    if (!(pos_ >= bufferStart_ && pos_ < bufferStart_ + buffer_.size()) && !Fill())
        return -1;
    // The byte is returned as 0 to 255, which keeps 0xFF apart from the -1 of the end.
    return buffer_[static_cast<std::size_t>(pos_++ - bufferStart_)];
}

// Works on raw runs: for "AB" CR LF the run is 3 and the text ends at 2, so "AB" is kept and the
// position moves 4 bytes, LF included. A last line without an LF still returns true.
bool PodEntryStream::ReadLine(std::string& line)
{
    line.clear();
    if (AtEnd())
        return false;
    // A run of the read-ahead at a time, up to the LF; the text stops at the
    // first CR or NUL. One pass over the bytes: only bytes up to CR can end
    // anything.
    bool textEnded = false;
    // Counts the bytes passed over, not those kept, so a CR and anything after it also use up the
    // 1,023-byte limit.
    std::size_t taken = 0;
    while (taken < kGameLineLimit && pos_ < size_) {
        if (!(pos_ >= bufferStart_ && pos_ < bufferStart_ + buffer_.size()) && !Fill())
            break;
        const std::size_t at = static_cast<std::size_t>(pos_ - bufferStart_);
        const std::size_t avail = std::min(buffer_.size() - at, kGameLineLimit - taken);
        const uint8_t* chunk = buffer_.data() + at;
        std::size_t run = 0;
        std::size_t textEnd = avail;
        for (; run < avail; ++run) {
            const uint8_t c = chunk[run];
            if (c > '\r')
                continue;
            if (c == '\n')
                break;
            // Only the first CR or NUL of a run sets the text's end; later ones leave it alone.
            if ((c == '\r' || c == 0) && textEnd == avail)
                textEnd = run;
        }
        if (!textEnded) {
            line.append(reinterpret_cast<const char*>(chunk), std::min(run, textEnd));
            // Carries the end of the text over to the next buffer, where more bytes of the same
            // line may follow and must be skipped.
            textEnded = textEnd < run;
        }
        taken += run;
        pos_ += run;
        // Stopping short of avail can only mean an LF was found. It is stepped over here and not
        // counted in taken.
        if (run < avail) {
            ++pos_;
            return true;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------

bool ReadPodEntryBytes(const PodFile& file, const PodEntry& entry, uint64_t cap, std::vector<uint8_t>& out,
                       std::string* error)
{
    out.clear();
    // The size is tested before any read, so the directory's size word alone cannot cause a large
    // allocation.
    if (entry.size == 0 || entry.size > cap) {
        if (error)
            *error = "The pod's entry " + entry.name + " is " + std::to_string(entry.size) +
                     " bytes, more than this reader takes.";
        // Replaces the message above, which does not suit an empty entry.
        if (entry.size == 0 && error)
            *error = "The pod's entry " + entry.name + " is empty.";
        return false;
    }
    if (!file.AppendAt(entry.offset, entry.size, out)) {
        out.clear();
        if (error)
            *error = "The pod's entry " + entry.name + " ends early.";
        return false;
    }
    return true;
}

std::optional<std::string> ReadPodVersionRecord(const PodFile& file, std::span<const PodEntry> entries,
                                                std::string_view name, bool exactOnly)
{
    // The size range here matches what ReadPodEntryBytes accepts, so a chosen entry is not refused
    // for its size later.
    auto qualifies = [](const PodEntry& e) {
        return EndsWithOmv(e.name) && e.size >= 1 && e.size <= kMaxVersionRecordBytes;
    };
    const PodEntry* chosen = nullptr;
    if (!name.empty()) {
        // Folder, extension and letter case are ignored: "LEVELS\hills.lvl" matches
        // "WORLD\HILLS.OMV".
        const std::string base = BaseNameUpper(name);
        for (const PodEntry& e : entries)
            if (qualifies(e) && BaseNameUpper(e.name) == base) {
                chosen = &e;
                break;
            }
        if (!chosen && exactOnly)
            return std::nullopt;
    }
    // Reached with an empty name as well, where exactOnly has no effect.
    if (!chosen)
        for (const PodEntry& e : entries)
            if (qualifies(e)) {
                chosen = &e;
                break;
            }
    if (!chosen)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    if (!ReadPodEntryBytes(file, *chosen, kMaxVersionRecordBytes, bytes))
        return std::nullopt;
    // The text ends at its first NUL, as a C string would.
    const char* text = reinterpret_cast<const char*>(bytes.data());
    // The length is bounded by the bytes read, as the record need not contain a NUL.
    return std::string(text, strnlen(text, bytes.size()));
}
