// Write POD: every entry of a track's pod, built in a fixed order and held in
// memory (the part beyond a limit in a scratch file), then the directory and
// the data written safely over the target.

#include "pod/PodWriter.h"

#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "pod/DefaultPalette.h"
#include "pod/GameText.h"
#include "pod/HeightScale.h"
#include "pod/PodArchive.h"
#include "pod/PodBuild.h"
#include "pod/PodFileOps.h"
#include "pod/PodNames.h"
#include "pod/RaceRules.h"
#include "track/HeightMap.h"
#include "track/TerrainFiles.h"
#include "track/Units.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

// One size serves three purposes: the scratch file's write buffer, the buffer the finished pod
// passes through, and the threshold from which a block skips the scratch buffer and goes straight
// to the file.
constexpr std::size_t kCopyBufferSize = 1024 * 1024;
// The most the kernel is asked to copy at once, so that progress and errors
// come back between pieces.
constexpr std::size_t kKernelCopyChunk = 64 * 1024 * 1024;
// Caption for failures of the archive step. It has to differ from kCannotBuildPod, because
// PodWriteResult::Refused tells a refused build from a failed write by the caption alone.
constexpr const char* kCannotWritePod = "Cannot write the pod";
// Body of the .KLP entries that AddEntries writes for looping sounds and for the track's own WAV,
// MP3 or OGG music.
constexpr const char* kKlpText = "1 0 0\r\n";

// The format attribute has the compiler check the arguments of each call against its format
// string, which a plain variadic function would not get.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // vsnprintf cuts at the buffer's end, so a result holds at most 4,095 characters. Long report
    // lists passed through here are shortened rather than overflowing.
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Returns a view and copies nothing, so the text must outlive the span. The string constant passed
// in this file does.
std::span<const uint8_t> TextBytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Gives the path inside the art folder for a pod name: "ART\ROCK.RAW" becomes "ROCK.RAW". Just the
// first folder goes, so "ART\A\B.RAW" keeps "A\B.RAW", and a name without a backslash comes back
// whole.
std::string AfterFirstBackslash(std::string_view name)
{
    const std::size_t slash = name.find('\\');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// Cuts at the last dot, so "ROCK.1.RAW" becomes "ROCK.1". A dot that stands before the last
// separator belongs to a folder: "A.B\ROCK" is returned unchanged.
std::string WithoutExtension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.find_last_of("\\/");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(name);
    return std::string(name.substr(0, dot));
}

// An existing file of the art folder for a name relative to it, case ignored.
std::optional<std::string> FindArtFile(const std::string& artFolder, std::string_view relative)
{
    if (artFolder.empty() || relative.empty())
        return std::nullopt;
    const std::optional<fs::path> found = platform::FindNoCase(artFolder, relative);
    if (!found)
        return std::nullopt;
    // The error_code overload keeps a failed status query from throwing; such a path, or a folder
    // with the wanted name, counts as not found.
    std::error_code ec;
    if (!fs::is_regular_file(*found, ec))
        return std::nullopt;
    return found->string();
}

// A PNG wins over a TGA of the same stem, because the extensions are tried in that order and the
// first existing file is returned.
std::optional<std::string> FindArtHD(const std::string& artFolder, std::string_view relativeStem)
{
    for (const char* ext : {".PNG", ".TGA"})
        if (auto found = FindArtFile(artFolder, std::string(relativeStem) + ext))
            return found;
    return std::nullopt;
}

std::string SystemErrorText(int error)
{
    return std::strerror(error);
}

// The scratch file: what does not fit the memory limit is appended back to
// back through a 1 MiB buffer.
class ScratchFile
{
public:
    explicit ScratchFile(PodFileOps& ops) : ops_(ops) {}
    // Closes and deletes the file on each way out of the build, whether it succeeded, failed or
    // was cancelled. path_ is empty when creation failed, so there is then no file to remove.
    ~ScratchFile()
    {
        if (fd_ >= 0)
            ops_.Close(fd_);
        if (!path_.empty())
            ops_.Remove(PodFileOps::kWorkingFolder, path_);
    }
    // Copying is ruled out because two owners would close the same descriptor and remove the same
    // file twice.
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool Create(const std::string& folder)
    {
        std::string name = folder;
        if (!name.empty() && name.back() != '/')
            name += '/';
        name += kPodWriterScratchStem;
        name += "XXXXXX.tmp";
        // The 4 is the length of ".tmp", the part of the name after the X placeholders. The same
        // string is used afterwards to remove the file, so it has to hold the name the file really
        // got.
        fd_ = ops_.CreateUnique(PodFileOps::kWorkingFolder, name, 4);
        if (fd_ < 0) {
            // Called first, while errno still belongs to CreateUnique; the string assignments
            // after it could disturb it. shownPath_ is kept even though path_ is cleared, so that
            // the notice can say which file could not be made.
            Fail();
            path_.clear();
            shownPath_ = name;
            return false;
        }
        path_ = name;
        shownPath_ = name;
        buffer_.reserve(kCopyBufferSize);
        return true;
    }

    bool Append(std::span<const uint8_t> bytes)
    {
        if (failed_)
            return false;
        // A block as large as the buffer goes straight to the file rather
        // than through the buffer.
        if (bytes.size() >= kCopyBufferSize) {
            // What is already buffered must reach the file first, or this block would land ahead
            // of bytes appended before it.
            if (!Flush())
                return false;
            if (!WriteAll(ops_, fd_, bytes.data(), bytes.size())) {
                Fail();
                return false;
            }
            size_ += bytes.size();
            return true;
        }
        // Fills the buffer, flushes when it is exactly full and goes on with the rest. With 700
        // KiB buffered and 500 KiB arriving, 324 KiB complete the buffer, it is written, and the
        // remaining 176 KiB stay buffered for later.
        while (!bytes.empty()) {
            const std::size_t room = kCopyBufferSize - buffer_.size();
            const std::size_t n = std::min(room, bytes.size());
            buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            bytes = bytes.subspan(n);
            size_ += n;
            if (buffer_.size() == kCopyBufferSize && !Flush())
                return false;
        }
        return true;
    }

    bool Flush()
    {
        if (failed_)
            return false;
        if (!buffer_.empty() && !WriteAll(ops_, fd_, buffer_.data(), buffer_.size())) {
            Fail();
            return false;
        }
        buffer_.clear();
        return true;
    }

    // Back to the start for the final copy.
    bool Rewind()
    {
        // The tail still in the buffer has to be written before the position moves to the start;
        // otherwise the final copy would come up short, or later writes would overwrite the
        // beginning.
        if (!Flush())
            return false;
        if (!ops_.Rewind(fd_)) {
            Fail();
            return false;
        }
        return true;
    }

    // Copies up to size bytes to the file fd inside the kernel: the bytes
    // copied, 0 at the end, -1 with errno set (not marked failed: the caller
    // may fall back to Read).
    long CopyTo(int fd, std::size_t size)
    {
        long n;
        // A signal may interrupt the call before anything is copied, which is no failure, so it is
        // simply repeated. The loop in Read does the same.
        do
            n = ops_.CopyRange(fd_, fd, size);
        while (n < 0 && errno == EINTR);
        return n;
    }

    long Read(void* data, std::size_t size)
    {
        long n;
        do
            n = ops_.Read(fd_, data, size);
        while (n < 0 && errno == EINTR);
        // Unlike CopyTo, a failed read marks the scratch file as failed, since there is no further
        // way to fetch the bytes. Zero still means end of file and is judged by the caller.
        if (n < 0)
            Fail();
        return n;
    }

    bool Created() const { return fd_ >= 0; }
    bool Failed() const { return failed_; }
    int Error() const { return error_; }
    const std::string& ShownPath() const { return shownPath_; }

private:
    // Must run straight after the failing call, before anything else can change errno. It does not
    // look at what went wrong; it just records it for Error.
    void Fail()
    {
        failed_ = true;
        error_ = errno;
    }

    PodFileOps& ops_;
    int fd_ = -1;
    std::string path_;
    std::string shownPath_;
    std::vector<uint8_t> buffer_;
    uint64_t size_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

// The pod's data as it is built, in pod order: bytes held in memory (copied,
// taken over, or the track's own texture pixels, which stay where they are
// until the pod is written), runs of zeros, and what went beyond the memory
// limit, spilled to the scratch file (made on the first spill). The final
// write streams it straight into the new pod after the directory, so only the
// spilled part is written twice.
class PodData
{
public:
    PodData(PodFileOps& ops, std::string scratchFolder, std::size_t memoryLimit)
        : ops_(ops), scratch_(ops), scratchFolder_(std::move(scratchFolder)), limit_(memoryLimit)
    {
    }

    // Copies the bytes.
    bool Append(std::span<const uint8_t> bytes)
    {
        // An answer here settles the append: the bytes were empty, were spilled, or the scratch
        // file has already failed. No value means they fit the memory limit and are held below.
        if (const std::optional<bool> done = SkipOrSpill(bytes))
            return *done;
        // Large blocks get their own vector, so that they do not force a new shared chunk and
        // leave most of the previous one unused.
        if (bytes.size() >= kOwnBlock) {
            taken_.emplace_back(bytes.begin(), bytes.end());
            return Hold(taken_.back());
        }
        // A block never straddles two chunks, because each piece is one contiguous range. With 900
        // KiB of a chunk used, a 200 KiB block starts a new chunk and the last 124 KiB of the old
        // one stay unused.
        if (chunks_.empty() || kChunkSize - chunkUsed_ < bytes.size()) {
            // Memory is left uninitialised since each byte is copied in before a piece refers to
            // it. The chunk itself sits behind a unique_ptr, so growth of chunks_ does not move
            // bytes that pieces point to.
            chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kChunkSize));
            chunkUsed_ = 0;
        }
        uint8_t* at = chunks_.back().get() + chunkUsed_;
        std::memcpy(at, bytes.data(), bytes.size());
        chunkUsed_ += bytes.size();
        return Hold(std::span<const uint8_t>(at, bytes.size()));
    }

    // Takes the bytes over.
    bool Append(std::vector<uint8_t>&& bytes)
    {
        if (const std::optional<bool> done = SkipOrSpill(bytes))
            return *done;
        // Moving the vector keeps its heap block, so no bytes are copied; the piece then points
        // into that block for the rest of the build.
        taken_.push_back(std::move(bytes));
        return Hold(taken_.back());
    }

    // Bytes that stay unchanged where they are until the pod is written; they
    // take no memory of their own.
    bool AppendUnchanging(std::span<const uint8_t> bytes)
    {
        // These bytes could be recorded even after a failed spill, but the pod can no longer be
        // completed, so the append reports the failure like the others do. They are not counted in
        // held_ and so use up none of the memory limit.
        if (scratch_.Failed())
            return false;
        if (!bytes.empty())
            Add(Kind::kMemory, bytes.data(), bytes.size());
        return true;
    }

    // Records a count, not bytes. A 65,536-byte empty plane costs one small piece here and becomes
    // real zeros in WriteTo.
    bool AppendZeros(std::size_t count)
    {
        if (scratch_.Failed())
            return false;
        if (count > 0)
            Add(Kind::kZeros, nullptr, count);
        return true;
    }

    // Bytes appended so far in pod order, including zeros and spilled parts. AddEntry and AddFile
    // take it as the data offset of the next entry, before the directory's length is added.
    uint64_t Size() const { return size_; }
    const ScratchFile& Scratch() const { return scratch_; }

    // Writes the directory, then the data, into the file fd; 0, or the errno
    // of the failure.
    int WriteTo(int fd, std::span<const uint8_t> header)
    {
        // Cleared so that LastError cannot report an errno left by some earlier, unrelated call; a
        // failure that sets none then comes out as EIO.
        errno = 0;
        std::vector<uint8_t> buffer;
        buffer.reserve(kCopyBufferSize);
        auto flush = [&] {
            if (!buffer.empty() && !WriteAll(ops_, fd, buffer.data(), buffer.size()))
                return false;
            buffer.clear();
            return true;
        };
        // Everything passes the one buffer and goes out in writes of its
        // size: the system then reads only the buffer's pages, which stay
        // mapped, rather than every block held.
        auto put = [&](const uint8_t* bytes, std::size_t size) {
            while (size > 0) {
                const std::size_t n = std::min(size, kCopyBufferSize - buffer.size());
                buffer.insert(buffer.end(), bytes, bytes + n);
                bytes += n;
                size -= n;
                if (buffer.size() == kCopyBufferSize && !flush())
                    return false;
            }
            return true;
        };
        if (!put(header.data(), header.size()))
            return LastError();
        // The scratch file is read from its start exactly once. Spilled pieces were appended to it
        // in pod order and are visited in the same order, so its read position is right for each
        // piece without any seeking.
        if (scratch_.Created() && !scratch_.Rewind())
            return scratch_.Error();
        // Once turned off, kernel copying stays off for the remaining spilled pieces.
        // copiedInKernel remembers that it has worked at least once.
        bool kernelCopy = true;
        bool copiedInKernel = false;
        for (const Piece& piece : pieces_) {
            switch (piece.kind) {
            case Kind::kMemory:
                if (!put(piece.data, piece.size))
                    return LastError();
                break;
            case Kind::kZeros: {
                static const std::array<uint8_t, kZeroBlock> zeros{};
                for (std::size_t left = piece.size; left > 0;) {
                    const std::size_t n = std::min(left, zeros.size());
                    if (!put(zeros.data(), n))
                        return LastError();
                    left -= n;
                }
                break;
            }
            case Kind::kSpilled: {
                // Spilled bytes go to the file directly, not through the buffer, so what the
                // buffer holds from earlier pieces must be written first to keep the pod's order.
                if (!flush())
                    return LastError();
                // Across inside the kernel; where the two files cannot be
                // copied that way, read and written through the buffer.
                std::size_t left = piece.size;
                // Each round moves at most 64 MiB and may move less, so the loop counts down by
                // what was really copied. If the method is unsupported, left is still untouched
                // and the read loop below takes over the whole piece.
                while (left > 0 && kernelCopy) {
                    const long got = scratch_.CopyTo(fd, std::min(left, kKernelCopyChunk));
                    if (got < 0) {
                        const int error = errno;
                        // These errors mean that this kind of copy is not possible between the two
                        // files, but that is believed just while no copy has succeeded. After a
                        // success the same error is treated as a real failure and returned.
                        if (!copiedInKernel &&
                            (error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)) {
                            kernelCopy = false;
                            break;
                        }
                        return error;
                    }
                    // End of file with bytes still owed means the scratch file is shorter than the
                    // pieces say. Giving up with EIO also keeps the loop from running forever.
                    if (got == 0)
                        return EIO;
                    copiedInKernel = true;
                    left -= std::size_t(got);
                }
                // The flush above left the buffer empty, so it can double as the read area. It is
                // cleared again after the loop, or the next flush would write these bytes a second
                // time.
                buffer.resize(kCopyBufferSize);
                while (left > 0) {
                    const long got = scratch_.Read(buffer.data(), std::min(left, buffer.size()));
                    if (got < 0)
                        return scratch_.Error();
                    if (got == 0)
                        return EIO;
                    if (!WriteAll(ops_, fd, buffer.data(), std::size_t(got)))
                        return LastError();
                    left -= std::size_t(got);
                }
                buffer.clear();
                break;
            }
            }
        }
        return flush() ? 0 : LastError();
    }

private:
    enum class Kind
    {
        kMemory,
        kZeros,
        kSpilled,
    };
    // One run of the pod's data. data is used for kMemory alone; zeros need just the size, and
    // spilled pieces are found by their order in the scratch file.
    struct Piece
    {
        Kind kind;
        const uint8_t* data;
        std::size_t size;
    };

    // Copies of this size or more get a block of their own; smaller ones
    // share blocks of kChunkSize.
    static constexpr std::size_t kOwnBlock = 256 * 1024;
    static constexpr std::size_t kChunkSize = 1024 * 1024;
    static constexpr std::size_t kZeroBlock = 64 * 1024;

    // A failure's errno, never 0.
    static int LastError() { return errno != 0 ? errno : EIO; }

    // What an append of the bytes comes to when it holds nothing: false after
    // a failed spill, true for no bytes, else the spill of bytes beyond the
    // memory limit; nothing when they are to be held.
    std::optional<bool> SkipOrSpill(std::span<const uint8_t> bytes)
    {
        if (scratch_.Failed())
            return false;
        if (bytes.empty())
            return true;
        // The min keeps the unsigned subtraction from wrapping. With a limit of 100 and 90 held,
        // 10 more bytes are held while 11 are spilled; a smaller block that comes after a spill
        // may still fit and be held.
        if (bytes.size() > limit_ - std::min(held_, limit_))
            return Spill(bytes);
        return std::nullopt;
    }

    // Counts the bytes against the memory limit. The caller must already have put them where they
    // stay until WriteTo, since the piece keeps just a pointer.
    bool Hold(std::span<const uint8_t> bytes)
    {
        held_ += bytes.size();
        Add(Kind::kMemory, bytes.data(), bytes.size());
        return true;
    }

    bool Spill(std::span<const uint8_t> bytes)
    {
        // The scratch file is made on demand, so a build that fits in memory touches no temporary
        // folder. Once creation has failed, SkipOrSpill stops later appends before they get here.
        if (!scratch_.Created() && !scratch_.Create(scratchFolder_))
            return false;
        if (!scratch_.Append(bytes))
            return false;
        Add(Kind::kSpilled, nullptr, bytes.size());
        return true;
    }

    // A piece that continues the one before is merged into it.
    void Add(Kind kind, const uint8_t* data, std::size_t size)
    {
        size_ += size;
        if (!pieces_.empty()) {
            Piece& last = pieces_.back();
            // Zeros always join up, and so do spilled runs, because neighbouring spills lie back
            // to back in the scratch file. Memory joins just when the new bytes begin where the
            // last piece ends, as with small blocks in one chunk.
            if (last.kind == kind && (kind != Kind::kMemory || last.data + last.size == data)) {
                last.size += size;
                return;
            }
        }
        pieces_.push_back(Piece{kind, data, size});
    }

    PodFileOps& ops_;
    ScratchFile scratch_;
    std::string scratchFolder_;
    std::size_t limit_;
    std::size_t held_ = 0;
    uint64_t size_ = 0;
    std::vector<Piece> pieces_;
    std::vector<std::unique_ptr<uint8_t[]>> chunks_;
    std::size_t chunkUsed_ = 0;
    // Blocks taken over or copied whole; a list, so that each stays where it is.
    std::deque<std::vector<uint8_t>> taken_;
};

// An output stream over the pod's data, for the helpers that copy files in.
class PodDataStreamBuf : public std::streambuf
{
public:
    explicit PodDataStreamBuf(PodData& data) : data_(data) {}

protected:
    // All or nothing: a failed append reports 0 characters, which makes the stream set its bad
    // state. AddFile and addModel clear that state before each use.
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        if (n <= 0)
            return 0;
        return data_.Append(std::span(reinterpret_cast<const uint8_t*>(s), static_cast<std::size_t>(n))) ? n
                                                                                                         : 0;
    }
    int_type overflow(int_type c) override
    {
        // By the streambuf contract overflow(eof) asks for no character to be stored and must
        // return something other than eof to mean success.
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const uint8_t byte = static_cast<uint8_t>(c);
        return data_.Append(std::span(&byte, 1)) ? c : traits_type::eof();
    }

private:
    PodData& data_;
};

// Final state of a build. The first value other than kNone ends it: the adders check Ok and do
// nothing more, and WriteTrackPod decides from it whether notices are kept.
enum class Stop
{
    kNone,
    kFatal,     // a notice says why; nothing is written
    kCancelled, // no notice
};

// Working state of one pod build. The Add functions put bytes into data and a matching record into
// entries, and names holds the upper-case names in use. PrepareRaceRules and AddEntries fill it,
// WriteArchive writes it out and ShowReports turns the collected reports into notices. It holds
// references, so the track, options, result, data and stream must outlive it.
struct Build
{
    Build(CTrackPOD& t, const PodWriteOptions& o, PodWriteResult& r, PodData& d, std::ostream& out)
        : track(t), options(o), result(r), data(d), stream(out)
    {
    }

    CTrackPOD& track;
    const PodWriteOptions& options;
    PodWriteResult& result;
    PodData& data;
    std::ostream& stream;
    PodBuildReports reports;
    std::vector<PackedSurfaceMesh> packedMeshes;
    // Directory records in pod order. Their offsets count from the start of the data until
    // WriteArchive adds the directory's length.
    std::vector<PodEntry> entries;
    std::unordered_set<std::string> names;
    std::string world;
    int cells = 256;
    std::size_t n = 65536;
    // For a version 6 track, step and base are replaced by CheckV6HeightRange in WriteTrackPod
    // before any entry is built; the heights, ground boxes, lake limits and version record must
    // all use the same pair.
    int step = 128;
    int base = 0;
    // Set once by WriteTrackPod: a texture with an HD picture then goes in without its 8-bit
    // version. needsNewBuild, in contrast, can still turn true during the texture passes.
    bool noLegacyFallback = false;
    bool needsNewBuild = false;
    bool hdOver256 = false;
    bool vegetationBuilt = false;
    bool writeWaterfalls = false;
    // Stays empty unless the heights PNG really went into the pod; the version record is given
    // this name.
    std::string heightsPngName;
    Stop stop = Stop::kNone;

    void Notice(std::string caption, std::string text)
    {
        result.notices.push_back(LoadNotice{std::move(caption), std::move(text), true});
    }

    void Fatal(std::string text)
    {
        // The first fatal reason is the one shown. Later failures are often consequences of it,
        // and a build already cancelled must not gain a notice.
        if (stop == Stop::kNone) {
            Notice(kCannotBuildPod, std::move(text));
            stop = Stop::kFatal;
        }
    }

    void ScratchFailed()
    {
        const ScratchFile& scratch = data.Scratch();
        // No descriptor means the file could not be made at all; otherwise a later write failed.
        // The user gets a different text for each, with the path and the saved errno.
        if (!scratch.Created()) {
            Fatal(Format(
                "Could not create the scratch file the pod is built in:\n\n    %s\n\nReason: %s (errno "
                "%d)\n\nNothing was written. The existing pod, if any, is untouched.",
                scratch.ShownPath().c_str(), SystemErrorText(scratch.Error()).c_str(), scratch.Error()));
            return;
        }
        Fatal(Format("The scratch file the pod is built in could not be written:\n\n    %s\n\nReason: %s "
                     "(errno %d)\n\nNothing was written. The existing pod, if any, is untouched.",
                     scratch.ShownPath().c_str(), SystemErrorText(scratch.Error()).c_str(), scratch.Error()));
    }

    bool Ok() const { return stop == Stop::kNone; }

    bool Cancelled()
    {
        // Also true after a fatal stop, so the loops that test it end in both cases. Once stopped,
        // the progress sink is not asked again.
        if (stop != Stop::kNone)
            return true;
        if (platform::ProgressSink* sink = track.GetProgressSink(); sink && sink->Cancelled()) {
            stop = Stop::kCancelled;
            return true;
        }
        return false;
    }

    void Progress(int position)
    {
        if (platform::ProgressSink* sink = track.GetProgressSink())
            sink->SetPos(position);
    }

    bool HasRoom()
    {
        // The caller may lower the limit but not raise it above kMaxPodEntries. The check needs
        // room for one more entry, and calling it with a full directory stops the build with a
        // notice.
        const uint32_t limit = std::min(options.entryLimit, kMaxPodEntries);
        if (entries.size() < limit)
            return true;
        Fatal(Format("This track needs more than %u pod entries, the most a pod can hold.\n\nNothing was "
                     "written. The existing pod, if any, is untouched.",
                     limit));
        return false;
    }

    bool Has(std::string_view name) const { return names.count(UpperAscii(name)) != 0; }

    // Appends an entry through append(), which adds its size bytes to the
    // data; a name already in the pod is kept once.
    template <class AppendFn> bool AddEntry(std::string_view name, std::size_t size, AppendFn&& append)
    {
        if (!Ok())
            return false;
        const std::string upper = UpperAscii(name);
        // Three cases are passed over and still return true: an empty name, one too long for the
        // directory, and one already taken. A caller that cannot do without its entry has to check
        // the length itself, as is done for the heights PNG.
        if (upper.empty() || upper.size() > kPodNameLimit || names.count(upper))
            return true;
        if (!HasRoom())
            return false;
        // Taken before append runs, since that moves the end of the data. The limit is checked on
        // the 64-bit sum, ahead of the casts to 32 bits below.
        const uint64_t offset = data.Size();
        if (offset + size > UINT32_MAX) {
            Fatal("The pod would be larger than the 4 GiB a pod can address.\n\nNothing was written. The "
                  "existing pod, if any, is untouched.");
            return false;
        }
        if (!append()) {
            ScratchFailed();
            return false;
        }
        // The record is made after the bytes are in, so a failed append leaves no entry that
        // points at missing data.
        entries.push_back(PodEntry{upper, static_cast<uint32_t>(size), static_cast<uint32_t>(offset)});
        names.insert(upper);
        return true;
    }

    bool Add(std::string_view name, std::span<const uint8_t> bytes)
    {
        return AddEntry(name, bytes.size(), [&] { return data.Append(bytes); });
    }

    bool Add(std::string_view name, std::vector<uint8_t>&& bytes)
    {
        // The size is read when AddEntry is called, and the vector is moved away later, inside the
        // lambda. If the name is already taken the lambda does not run and the bytes are dropped.
        return AddEntry(name, bytes.size(), [&] { return data.Append(std::move(bytes)); });
    }

    bool Add(std::string_view name, platform::ByteWriter&& writer) { return Add(name, writer.Take()); }

    // Bytes of the track that stay unchanged until the pod is written.
    bool AddUnchanging(std::string_view name, std::span<const uint8_t> bytes)
    {
        // PodData keeps a pointer into the track, so the pixels or model file behind the span must
        // not be freed or changed before WriteArchive has run.
        return AddEntry(name, bytes.size(), [&] { return data.AppendUnchanging(bytes); });
    }

    bool AddZeros(std::string_view name, std::size_t count)
    {
        if (!Ok())
            return false;
        // Every name is added upper-case.
        if (names.count(UpperAscii(name)))
            return true;
        return AddEntry(name, count, [&] { return data.AppendZeros(count); });
    }

    // A file of the art or models folders through the shared helpers. A source
    // that cannot be read whole is kRefused for the caller; a scratch failure
    // stops the build.
    AddEntryResult AddFile(const std::string& source, std::string_view name, std::string_view suffix = {},
                           bool suffixed = false)
    {
        if (!Ok() || !HasRoom())
            return AddEntryResult::kWriteFailed;
        // The stream is shared by all file copies, and an error state left by an earlier source
        // would make this one fail at once.
        stream.clear();
        uint64_t running = data.Size();
        const std::size_t before = entries.size();
        AddEntryResult r = suffixed ? AddSuffixedFileAsPodEntry(stream, entries, before, running, suffix,
                                                                source, name, reports)
                                    : AddFileAsPodEntry(stream, entries, before, running, source, name);
        // The helper reports the same result for a full disk and for an unreadable source. Just
        // the first is fatal, and the scratch file's own failure flag tells them apart.
        if (r == AddEntryResult::kWriteFailed && data.Scratch().Failed()) {
            ScratchFailed();
            return r;
        }
        if (r == AddEntryResult::kAdded) {
            // The helper counts from the offset it was given.
            PodEntry& added = entries.back();
            // The helper does not know the set of names, so a duplicate is found afterwards. The
            // entry is taken back, while its bytes stay in the data with no record pointing at
            // them.
            if (names.count(added.name)) {
                entries.pop_back();
                return AddEntryResult::kAlreadyThere;
            }
            names.insert(added.name);
            return r;
        }
        // Drops a record the helper may have added before it gave up, so that entries and names
        // stay in step.
        if (entries.size() > before)
            entries.resize(before);
        if (r == AddEntryResult::kWriteFailed) {
            // A source that stopped short: the entry is not in the pod, and
            // the bytes already copied stay in the data, unreferenced.
            return AddEntryResult::kRefused;
        }
        return r;
    }

    void TexturePass(SlotTable<TextureEntry>& table, bool terrain);
    void AddTexture(const TextureEntry& texture, bool terrain);
    bool PrepareRaceRules(std::vector<uint8_t>& file);
    void PrepareWaterfalls(std::vector<uint8_t>& file);
    bool BuildLakes(std::vector<uint8_t>& file);
    void AddEntries(const std::vector<uint8_t>& raceRules);
    bool WriteArchive(const std::string& path);
    void ShowReports();
};

void Build::TexturePass(SlotTable<TextureEntry>& table, bool terrain)
{
    // Slots are visited in ascending order, which fixes the order of the texture entries in the
    // pod. Empty slots are passed over, as are terrain placeholders.
    for (std::size_t slot = 0; slot < table.Capacity() && !Cancelled(); ++slot) {
        const TextureEntry* texture = table.Get(static_cast<long>(slot));
        if (!texture || (terrain && texture->placeholder))
            continue;
        AddTexture(*texture, terrain);
    }
}

// Decides what one texture contributes: its palette and 8-bit pixels, its HD picture, and any
// companion maps found beside it. Problems with single textures are noted and set textureProblem,
// but the build goes on.
void Build::AddTexture(const TextureEntry& texture, bool terrain)
{
    const std::string& name = texture.GetName();
    int width = 0;
    int height = 0;
    const uint8_t* memory = texture.GetPixels(&width, &height);
    if (!memory || width <= 0 || height <= 0) {
        reports.NoteUnpackedTexture(name, "nothing in memory to write");
        result.textureProblem = true;
        return;
    }
    // One byte per pixel, each an index into a palette. The same length is demanded of a .RAW file
    // read from the art folder below.
    const std::span<const uint8_t> memoryPixels(memory, std::size_t(width) * std::size_t(height));
    const std::string relative = AfterFirstBackslash(name);
    const std::string paletteName = PaletteNameOf(name);
    // Looked up before anything is added, since the HD picture decides both whether a missing
    // texture can still be served and whether the 8-bit version is left out.
    const std::optional<std::string> hd = FindArtHD(options.artFolder, WithoutExtension(relative));
    if (texture.notLoaded && !terrain && !hd && !Has(name) && !FindArtFile(options.artFolder, relative) &&
        !FindArtFile(options.artFolder, AfterFirstBackslash(paletteName))) {
        // Its pixels are only the black stand-in: under the texture's own name
        // it would hide the game's art of that name, and a pod read back would
        // hand it on as if it were real. A model's texture the pod lacks is
        // drawn from the game's own art, or its placeholder.
        reports.NoteUnpackedTexture(name, "not found when the track was opened; the game's own art of this "
                                          "name is used");
        result.textureProblem = true;
        return;
    }
    if (texture.notLoaded) {
        reports.NoteUnpackedTexture(name, "could not be loaded when the track was opened");
        result.textureProblem = true;
    }
    // Without an art folder there are no files to consult, so the pixels in memory go in as they
    // are, with no palette entry and no HD picture.
    if (options.artFolder.empty()) {
        AddUnchanging(name, memoryPixels);
        return;
    }
    bool legacy = true;
    if (hd) {
        int hdWidth = 0;
        int hdHeight = 0;
        ReadImageSize(*hd, hdWidth, hdHeight);
        // More than 256 pixels on either side sets the flag that the version record carries as
        // hdTextures; 256 x 256 does not. An unknown size reads as 0 x 0 and leaves the flag
        // alone.
        if (hdWidth > 256 || hdHeight > 256)
            hdOver256 = true;
        if (noLegacyFallback || texture.notLoaded) {
            needsNewBuild = true;
            legacy = false;
        }
    }
    // Picks matching palette and pixels. With a .ACT file both are read from the folder; with just
    // a .RAW the default palette goes with it; with neither, the track's palette goes with the
    // pixels in memory. If a read fails, the pixels in memory are used and the texture is
    // reported.
    if (legacy && !Has(name)) {
        const std::optional<std::string> actFile =
            FindArtFile(options.artFolder, AfterFirstBackslash(paletteName));
        const std::optional<std::string> rawFile = FindArtFile(options.artFolder, relative);
        std::array<uint8_t, 768> act{};
        bool reread = true;
        // Drops the fourth byte of each colour: colour 10 lies at bytes 40 to 42 of the four-byte
        // table and goes to bytes 30 to 32 of the .ACT.
        auto trackPalette = [&] {
            std::array<uint8_t, 1024> entriesRgba{};
            track.palette.CopyEntries(entriesRgba);
            for (int i = 0; i < 256; ++i)
                for (int c = 0; c < 3; ++c)
                    act[std::size_t(i * 3 + c)] = entriesRgba[std::size_t(i * 4 + c)];
        };
        if (actFile) {
            std::ifstream in(*actFile, std::ios::binary);
            if (!in.read(reinterpret_cast<char*>(act.data()), std::streamsize(act.size()))) {
                // A short read may have filled part of the array, so all 768 bytes are replaced by
                // the track's palette instead of leaving a mix of the two.
                trackPalette();
                reread = false;
            }
        } else if (rawFile) {
            act = BuiltInDefaultPalette();
        } else {
            trackPalette();
        }
        // The local array can go out of scope after this call because Add copies it. The pixels in
        // memory, added further down, are merely pointed to.
        if (!Add(paletteName, act))
            return;
        std::vector<uint8_t> pixels;
        if (actFile || rawFile) {
            pixels.resize(memoryPixels.size());
            std::ifstream in;
            // A palette file without a .RAW leaves the stream unopened, which counts as a failed
            // re-read. A file shorter than width times height fails too; extra bytes at its end
            // are not read.
            if (rawFile)
                in.open(*rawFile, std::ios::binary);
            if (!rawFile || !in ||
                !in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size())))
                reread = false;
        }
        if (!reread) {
            reports.NoteUnpackedTexture(name, "could not be re-read from the art folder");
            result.textureProblem = true;
        }
        const bool fromFile = (actFile || rawFile) && reread;
        // The re-read pixels are handed over since they exist nowhere else. The branch must not
        // point at them with AddUnchanging: the vector dies at the end of this block.
        if (!(fromFile ? Add(name, std::move(pixels)) : AddUnchanging(name, memoryPixels)))
            return;
    }
    if (hd) {
        const AddEntryResult r = AddFile(*hd, name);
        if (!Ok())
            return;
        if (r == AddEntryResult::kRefused) {
            reports.NoteUnpackedTexture(name, "its PNG or TGA source could not be packed whole");
            result.textureProblem = true;
        }
    }
    // Companions are searched as stem plus suffix: for "ROCK.RAW" and "_N" that is ROCK_N.PNG,
    // then ROCK_N.TGA. They are looked for whether or not the texture has an HD picture.
    const std::string stem = WithoutExtension(relative);
    for (int i = 0; i < NormalMapSuffixCount() && Ok(); ++i) {
        const char* suffix = NormalMapSuffix(i);
        if (const std::optional<std::string> sibling = FindArtHD(options.artFolder, stem + suffix))
            AddFile(*sibling, name, suffix, true);
    }
}

// The wall records and their shared path points, or the reason they cannot go.
bool CollectWalls(CTrackPOD& track, std::vector<RaceRulesWall>& walls,
                  std::vector<RaceRulesWallPoint>& points, std::string& error)
{
    const WallGround ground = MakeTerrainWallGround(track.terrain);
    std::vector<WallPathPoint> path(kMaxRaceRulesPointsPerWall);
    int used = 0;
    // A cell is 32 ft wide, so a 256-cell world reaches 8,192 ft and a 512-cell one 16,384 ft.
    const int worldFeet = track.GetWorldCells() * 32;
    for (int w = 0; w < track.walls.GetCount(); ++w) {
        const WallEntry* wall = track.walls.GetWall(w);
        if (!wall)
            continue;
        const char* name = wall->name.c_str();
        // The smaller of what one wall may have and what the pod has left. A negative count from
        // BuildPath means the path did not fit, and comparing room with the per-wall limit tells
        // which of the two limits to name in the message.
        const int room = std::min(kMaxRaceRulesPointsPerWall, kMaxRaceRulesWallPoints - used);
        if (wall->PointCount() < 2) {
            error =
                Format("wall \"%s\": it has %d point(s), at least 2 are needed", name, wall->PointCount());
            return false;
        }
        if (wall->closed && wall->PointCount() < 3) {
            error = Format("wall \"%s\": a closed wall needs at least 3 points, it has %d", name,
                           wall->PointCount());
            return false;
        }
        const int count =
            track.walls.BuildPath(w, ground, std::span(path.data(), std::size_t(std::max(room, 0))));
        if (count < 0) {
            error = room < kMaxRaceRulesPointsPerWall
                        ? Format("wall \"%s\" takes the walls over the %d points one pod can hold", name,
                                 kMaxRaceRulesWallPoints)
                        : Format("wall \"%s\" needs more than %d points; shorten it or split it", name,
                                 kMaxRaceRulesPointsPerWall);
            return false;
        }
        // Checked again after the path is built, because the finished path may have fewer points
        // than the user placed.
        const int needed = wall->closed ? 3 : 2;
        if (count < needed) {
            error = Format("wall \"%s\" has fewer than %d distinct points", name, needed);
            return false;
        }
        const std::span<const WallPathPoint> built(path.data(), std::size_t(count));
        if (PathLeavesWorld(built, worldFeet)) {
            error = Format("wall \"%s\" goes outside the world (0 to %d ft)", name, worldFeet);
            return false;
        }
        RaceRulesWall record;
        record.name = wall->name.substr(0, 31);
        record.side = wall->side;
        record.closed = wall->closed;
        record.noGroundLine = wall->noGroundLine;
        record.thickness = wall->thickness;
        record.height = wall->height;
        // Index of the wall's first point in the shared list. If the first wall has 40 points, the
        // second starts at 40. Skipped empty slots use no points, so the runs follow each other
        // without gaps.
        record.firstPoint = used;
        record.pointCount = count;
        walls.push_back(record);
        for (const WallPathPoint& p : built)
            points.push_back(RaceRulesWallPoint{p.x, p.z, p.y, p.bendPart, p.aboveGround, p.gap});
        used += count;
    }
    return true;
}

// Builds the .CPX bytes and then changes the track to match them. It has to run before AddEntries,
// so that the situation file is written from the same race type and checkpoint order.
bool Build::PrepareRaceRules(std::vector<uint8_t>& file)
{
    if (track.raceRulesMode == kRaceRulesNone)
        return true;
    PodRaceRules rules;
    if (std::optional<std::string> refusal = BuildPodRaceRules(track, rules)) {
        Fatal(std::move(*refusal));
        return false;
    }
    file = std::move(rules.file);
    // The track takes the race type and the checkpoint order the file describes.
    const int mode = track.raceRulesMode;
    // Drag and parallel modes dictate the race type; the other modes leave the track's own setting
    // alone. trackChanged tells the caller that the open track is no longer as it was.
    if ((mode == kRaceRulesDrag || mode == kRaceRulesParallel) && track.raceType != mode) {
        track.SetRaceType(mode);
        result.trackChanged = true;
    }
    const std::vector<int>& slots = rules.slots;
    const std::vector<int>& order = rules.order;
    // All checkpoints are lifted out before any is put back, since writing straight from slot to
    // slot would overwrite objects still to be moved. With slots 5, 9, 12 and order 2, 0, 1, slot
    // 5 gets the object from 12, slot 9 the one from 5 and slot 12 the one from 9.
    std::vector<std::unique_ptr<TrackObject>> taken(slots.size());
    for (std::size_t k = 0; k < slots.size(); ++k)
        taken[k] = track.objects.Take(slots[k]);
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const std::size_t from = k < order.size() ? std::size_t(order[k]) : k;
        if (from != k)
            result.trackChanged = true;
        track.objects.Set(slots[k], std::move(taken[from]));
    }
    return true;
}

// Sets writeWaterfalls as its last act, so each early return leaves the waterfalls out and
// AddEntries then posts a notice. It must run ahead of the sounds, which use that flag to decide
// on loop markers.
void Build::PrepareWaterfalls(std::vector<uint8_t>& file)
{
    if (track.waterfalls.IsEmpty())
        return;
    CLakeSet& lakes = track.lakes;
    const bool useStored = track.keepStoredLakeMap && !lakes.GetStoredMap().empty() && !lakes.IsEmpty();
    const LakeHeightRanges ranges = GetLakeHeightLimits(track, step, base);
    if (!lakes.IsEmpty()) {
        const std::unique_ptr<PodLakeGround> ground = SolveLakesForPod(track);
        if (!ground->filled)
            return;
        // A stored lake map is first checked against the ground as it is now and then applied, so
        // that the waterfalls are validated against the same lakes BuildLakes will write. Without
        // one, any error in the solved lakes rules the waterfalls out.
        if (useStored) {
            int lake = 0;
            if (!lakes.CheckStoredMap(ground->ground, track.GetWaterLevel(), lake, &ranges))
                return;
            lakes.ApplyStoredMap();
        } else if (lakes.GetErrorBits() != 0) {
            return;
        }
    }
    const WaterfallNameCheck check = MakeWaterfallNameCheck(track);
    const int32_t limit = track.GetCrestHeightLimit();
    {
        LakeGroundSnapshot snapshot(track);
        for (int i = 0; i < track.waterfalls.GetCount(); ++i)
            if (track.waterfalls.Validate(i, lakes, check, snapshot.filled ? &snapshot.ground : nullptr,
                                          limit) != 0)
                return;
    }
    // "WORLD\" and ".WFL" take 10 of the 31 characters of an entry name, which leaves 21 for the
    // track.
    if (world.size() > 21)
        return;
    // The file goes out whole or not at all: the loop above has already ended the work if a single
    // waterfall failed validation.
    if (!track.waterfalls.BuildWaterfallFile(lakes, file, check, limit))
        return;
    writeWaterfalls = true;
}

bool Build::BuildLakes(std::vector<uint8_t>& file)
{
    CLakeSet& lakes = track.lakes;
    const bool useStored = track.keepStoredLakeMap && !lakes.GetStoredMap().empty() && !lakes.IsEmpty();
    // Read before the solve, and used at the end to put the stored map back in use if it was so
    // when the method began.
    const bool wasInUse = lakes.IsStoredMapInUse();
    const LakeHeightRanges ranges = GetLakeHeightLimits(track, step, base);
    const std::unique_ptr<PodLakeGround> ground = SolveLakesForPod(track);
    bool built = false;
    if (world.size() <= 21 && ground->filled) {
        if (useStored)
            built = lakes.BuildWaterFileFromStoredMap(ground->ground, track.GetWaterLevel(), file, &ranges);
        else if (lakes.GetErrorBits() == 0)
            built = lakes.BuildWaterFile(file);
    }
    if (useStored && wasInUse)
        lakes.ApplyStoredMap();
    // An empty file counts as a failure too, so that the user is told the lakes are missing
    // instead of finding an empty entry in the pod.
    return built && !file.empty();
}

// Adds the entries in pod order. Several steps depend on earlier ones: the texture passes settle
// needsNewBuild before the situation file's extension is chosen, the waterfalls are prepared
// before the sounds, and vegetation is built before the version record that mentions it.
void Build::AddEntries(const std::vector<uint8_t>& raceRules)
{
    const std::string w = world;
    platform::ProgressSink* sink = track.GetProgressSink();
    if (sink)
        sink->SetRange(0, 90);

    {
        platform::ByteWriter act;
        track.palette.WriteAct(act);
        Add(TrackStandInName(w, true), std::move(act));
    }
    AddZeros(TrackStandInName(w, false), 4096);
    Progress(5);

    // The starting conditions for the newer situation file. The texture passes can still turn this
    // on, but do not turn it off.
    needsNewBuild = track.terrain.GetMode() != kTerrainTraditional8 || track.IsVersion6Track() ||
                    track.raceRulesMode != kRaceRulesNone || track.CountCheckpoints() > 20;

    TexturePass(track.terrainTextures, true);
    Progress(10);
    TexturePass(track.modelTextures, false);
    Progress(20);
    if (Cancelled())
        return;

    {
        platform::ByteWriter ani;
        track.WriteTextureAnimations(ani, &reports);
        Add("DATA\\" + w + ".ANI", std::move(ani));
    }

    std::vector<uint8_t> cellRecords;
    try {
        // Twelve bytes for each cell: 786,432 for a 256-cell world and 3,145,728 for a 512-cell
        // one. A failed allocation gets its own message here.
        cellRecords.assign(n * 12, 0);
    } catch (const std::bad_alloc&) {
        Fatal("There is not enough memory to write the ground boxes.\n\nNothing was written. The existing "
              "pod, if "
              "any, is untouched.");
        return;
    }
    {
        // Copies are needed because BuildGroundBoxLayers8 can alter the track's own two layers.
        // Comparing before and after tells whether the open track changed.
        const std::vector<uint8_t> lowBefore(track.GetGroundBoxLowLayer().begin(),
                                             track.GetGroundBoxLowLayer().end());
        const std::vector<uint8_t> highBefore(track.GetGroundBoxHighLayer().begin(),
                                              track.GetGroundBoxHighLayer().end());
        track.BuildGroundBoxLayers8(cellRecords);
        if (!std::equal(lowBefore.begin(), lowBefore.end(), track.GetGroundBoxLowLayer().begin(),
                        track.GetGroundBoxLowLayer().end()) ||
            !std::equal(highBefore.begin(), highBefore.end(), track.GetGroundBoxHighLayer().begin(),
                        track.GetGroundBoxHighLayer().end()))
            result.trackChanged = true;
    }
    Add("DATA\\" + w + ".CL0", std::move(cellRecords));
    AddZeros("DATA\\" + w + ".CL1", n * 4);
    AddZeros("DATA\\" + w + ".CL2", n * 12);
    {
        platform::ByteWriter clr;
        WriteTileMapFile(track.terrain, clr);
        Add("DATA\\" + w + ".CLR", std::move(clr));
        platform::ByteWriter lte;
        WriteCellRecordsFile(track.terrain, lte);
        Add("DATA\\" + w + ".LTE", std::move(lte));
        // An entry without bytes is valid: it gets a directory record of size 0 whose offset is
        // also that of the entry after it.
        Add("DATA\\" + w + ".PUP", std::span<const uint8_t>());
    }
    // Version 6 tracks store the two ground box layers with 16 bits for each cell, built with the
    // track's step and base. Other tracks use the 8-bit layers that were refreshed above.
    if (track.IsVersion6Track()) {
        std::vector<uint16_t> low(n), high(n);
        std::vector<uint8_t> records(n * 12);
        track.BuildGroundBoxLayers16(low, high, records, step, base);
        auto plane = [](const std::vector<uint16_t>& samples) {
            platform::ByteWriter out;
            for (uint16_t s : samples)
                out.WriteU16(s);
            return out;
        };
        Add("DATA\\" + w + ".RA0", plane(low));
        Add("DATA\\" + w + ".RA1", plane(high));
    } else {
        Add("DATA\\" + w + ".RA0", track.GetGroundBoxLowLayer());
        Add("DATA\\" + w + ".RA1", track.GetGroundBoxHighLayer());
    }
    for (const char* ext : {".RA2", ".RA3", ".RA4", ".RA5"})
        AddZeros("DATA\\" + w + ext, n);

    // Heights.
    const bool wantPng = track.IsVersion6Track() || track.storeHeightsAsPng;
    // Which height entries go in: version 6 tracks get .RAW and PNG, traditional 8-bit terrain
    // gets .RAW and, if wanted, the PNG, and the finer modes get the PNG alone when it is wanted
    // or else the .RAW.
    const bool pngOnly =
        !track.IsVersion6Track() && wantPng && track.terrain.GetMode() != kTerrainTraditional8;
    const char* heightsFailed =
        "The terrain heights could not be written into the pod (the disk may be full, or "
        "there is not enough memory).\n\nNothing was written. The existing pod, if any, is "
        "untouched.";
    if (!pngOnly) {
        if (track.IsVersion6Track()) {
            Add("DATA\\" + w + ".RAW", std::span<const uint8_t>(track.terrain.GetHeights8(), n));
        } else {
            platform::ByteWriter raw;
            // The size is compared with what the terrain mode calls for, so a height file cut
            // short stops the build before it can become an entry.
            if (!WriteHeightFile(track.terrain, raw) ||
                static_cast<int64_t>(raw.Size()) != GetHeightFileSize(track.terrain)) {
                Fatal(heightsFailed);
                return;
            }
            Add("DATA\\" + w + ".RAW", std::move(raw));
        }
    }
    if (wantPng && Ok()) {
        const std::string pngName = "DATA\\" + w + "_H.PNG";
        // Checked here because AddEntry would pass over an overlong name silently and the pod
        // would lack its heights. A 20-character track name gives 5 + 20 + 6 = 31 characters.
        if (pngName.size() > kPodNameLimit) {
            Fatal("The terrain heights PNG's name (DATA\\<track file name>_H.PNG) does not fit a pod entry. "
                  "Shorten the track file name.\n\nNothing was written. The existing pod, if any, is "
                  "untouched.");
            return;
        }
        const std::optional<std::vector<uint8_t>> png =
            track.IsVersion6Track() ? EncodeScaledHeightsPng(track.terrain, step, base)
                                    : EncodeHeightsPng(track.terrain);
        if (!png) {
            Fatal("The terrain heights PNG could not be written into the pod (the disk may be full, or there "
                  "is "
                  "not enough memory).\n\nNothing was written. The existing pod, if any, is untouched.");
            return;
        }
        if (Add(pngName, std::move(*png)))
            heightsPngName = pngName;
    }
    if (!Ok())
        return;

    {
        platform::ByteWriter tex;
        track.WriteTextureList(tex);
        Add("DATA\\" + w + ".TEX", std::move(tex));
        platform::ByteWriter tty;
        track.WriteTextureTypes(tty);
        Add("DATA\\" + w + ".TTY", std::move(tty));
    }
    Add("DATA\\" + w + ".TXT", platform::BlobBytes(track.infoDescription));
    Add("DATA\\NULL", std::span<const uint8_t>());
    AddZeros("DATA\\ZERO.RAW", 78);
    Progress(30);

    {
        std::vector<uint8_t> fog(32768, 0);
        const std::span<const uint8_t> own = platform::BlobBytes(track.fogMap);
        // The track's own map is used when it is exactly 32,768 bytes long, else the default. If
        // that is too short as well, the map stays all zeros.
        const std::span<const uint8_t> source = own.size() == fog.size() ? own : options.defaultFogMap;
        // Copying starts at the second byte, so byte 0 of the entry is 0 whatever the source holds
        // there.
        if (source.size() >= fog.size())
            std::copy(source.begin() + 1, source.begin() + static_cast<std::ptrdiff_t>(fog.size()),
                      fog.begin() + 1);
        Add("FOG\\" + w + ".MAP", std::move(fog));
    }
    if (!track.IsMTM2()) {
        Add("FOG\\" + w + ".MIX", BuildMtm1MixTable());
        Add("FOG\\" + w + ".FOG", BuildMtm1FogTable());
        Add("FOG\\" + w + ".LTE", BuildMtm1LightTable());
    }
    Progress(40);
    {
        platform::ByteWriter lvl;
        track.WriteLevelFile(lvl);
        Add("LEVELS\\" + w + ".LVL", std::move(lvl));
    }
    if (Cancelled())
        return;

    // Models and their surface meshes.
    auto addModel = [&](const CTrackModel& model, const std::string& name) {
        // The model's file as read, written from where the model keeps it.
        const platform::Blob& file = model.GetFileData();
        if (!file)
            return;
        // A model whose name is already in the pod is skipped together with its surface mesh, so
        // the mesh cannot come from a different model than the entry.
        if (Has(name))
            return;
        if (!AddUnchanging(name, platform::BlobBytes(file)) || !HasRoom())
            return;
        stream.clear();
        uint64_t running = data.Size();
        const std::size_t before = entries.size();
        const AddEntryResult r =
            AddSurfaceMeshEntry(stream, entries, running, model, name, reports, packedMeshes);
        if (r == AddEntryResult::kWriteFailed && data.Scratch().Failed()) {
            ScratchFailed();
            return;
        }
        // A mesh whose name is already in use is taken back out of the directory by the resize
        // below, like any record left by a failed add. Its bytes stay in the data unreferenced.
        if (r == AddEntryResult::kAdded && !names.count(entries.back().name))
            names.insert(entries.back().name);
        else if (entries.size() > before)
            entries.resize(before);
    };
    for (std::size_t slot = 0; slot < track.models.Capacity() && !Cancelled(); ++slot)
        if (const CTrackModel* model = track.models.Get(static_cast<long>(slot)))
            addModel(*model, model->GetName());
    if (track.backdropModel && Ok()) {
        // The backdrop's name may lack the folder. "SKY.BIN" becomes "MODELS\SKY.BIN", and the
        // result is cut to the 31 characters an entry name can hold.
        std::string name = track.backdropModel->GetName();
        if (UpperAscii(name).rfind("MODELS\\", 0) != 0)
            name = ("MODELS\\" + name).substr(0, 31);
        addModel(*track.backdropModel, name);
    }
    Progress(45);
    if (Cancelled())
        return;

    std::vector<uint8_t> waterfallFile;
    // Placed here because the sound loop below asks writeWaterfalls. The finished file is kept and
    // added near the end, after the lakes.
    PrepareWaterfalls(waterfallFile);

    // Sounds.
    for (std::size_t slot = 0; slot < track.sounds.Capacity() && Ok(); ++slot) {
        const SoundEntry* sound = track.sounds.Get(static_cast<long>(slot));
        if (!sound)
            continue;
        const std::string& name = sound->GetName();
        // Bit 0 of the flags marks a looping sound. A waterfall's sound loops even without it, but
        // just when the waterfalls themselves go into the pod.
        const bool loops =
            (sound->flags & 1u) != 0 || (writeWaterfalls && IsWaterfallSoundFile(track.waterfalls, name));
        if (loops && name.find('.') != std::string::npos)
            Add(SoundLoopEntryName(name), TextBytes(kKlpText));
        platform::ByteWriter bytes;
        sound->WriteData(bytes);
        Add(name, std::move(bytes));
    }

    // Music.
    if (const std::span<const uint8_t> music = platform::BlobBytes(track.music); !music.empty()) {
        // Chosen by the content of the music, not by a file name. Streamed formats go under SOUND
        // with a loop marker before them, stock music adds nothing, and everything else is stored
        // as a .MOD under MUSIC.
        switch (DetectMusicFormat(music)) {
        case kMusicWav:
        case kMusicMp3:
        case kMusicOgg: {
            const MusicFormat format = DetectMusicFormat(music);
            const char* ext = format == kMusicWav ? ".WAV" : (format == kMusicMp3 ? ".MP3" : ".OGG");
            Add("SOUND\\" + w + ".KLP", TextBytes(kKlpText));
            Add("SOUND\\" + w + ext, music);
            break;
        }
        case kMusicStock:
            break;
        default:
            Add("MUSIC\\" + w + ".MOD", music);
            break;
        }
    }
    Progress(50);

    // Pictures.
    const std::span<const uint8_t> icon = platform::BlobBytes(track.iconBitmap);
    // The icon goes in here just when it starts with the BMP signature. "UI\" plus 28 characters
    // makes exactly 31.
    if (icon.size() >= 2 && icon[0] == 'B' && icon[1] == 'M')
        Add("UI\\" + track.GetIconBitmapName().substr(0, 28), icon);
    Add("UI\\" + track.GetBrowseBitmapName(), platform::BlobBytes(track.browseBitmap));

    const std::pair<const TaggedBlob*, const char*> maps[] = {
        {&track.terrainDetailNormalMap, "_DTL"},
        {&track.terrainMask, "_MASK"},
        {&track.waterDetailNormalMap, "_WDTL"},
        {&track.waterMask, "_WMSK"},
    };
    for (const auto& [map, suffix] : maps) {
        if (!map->blob)
            continue;
        // An empty tag means PNG; otherwise the tag is the extension itself. With a 20-character
        // track name "_DTL" gives 4 + 20 + 4 + 4 = 32 characters, one too many, so the map is
        // reported as dropped; at 19 characters it fits.
        const std::string name = UpperAscii("ART\\" + w + suffix + (map->tag.empty() ? ".PNG" : map->tag));
        if (name.size() >= 32)
            reports.NoteDroppedNormalMap(name);
        else
            Add(name, *map->blob);
    }
    if (!track.vegetation.IsEmpty()) {
        for (int layer = 0; layer < 2; ++layer) {
            if (!track.vegetation.HasMask(layer))
                continue;
            const std::string& tag = track.vegetation.GetMaskTag(layer);
            // Layer 0 gets "_V" and layer 1 "_G". These suffixes are short enough for a
            // 20-character track name: 4 + 20 + 2 + 4 = 30.
            const std::string name =
                UpperAscii("ART\\" + w + (layer == 0 ? "_V" : "_G") + (tag.empty() ? ".PNG" : tag));
            if (name.size() >= 32)
                reports.NoteDroppedNormalMap(name);
            else
                Add(name, platform::BlobBytes(track.vegetation.GetMask(layer)));
        }
    }
    if (const std::string photo = track.GetInfoPhotoName(); !photo.empty() && track.infoPhoto)
        Add("UI\\" + photo, *track.infoPhoto);
    for (int i = 0; i < 3; ++i) {
        const std::string art = track.GetHDArtName(i);
        if (art.empty())
            continue;
        const std::string name = "UI\\" + art;
        // Skips a name that does not fit, and one already in the pod, such as the icon, browse
        // picture or photo added above.
        if (name.size() >= 32 || Has(name))
            continue;
        if (i == 1 && !icon.empty() && icon[0] != 'B')
            continue;
        Add(name, *track.hdArt[std::size_t(i)].blob);
    }
    if (!Ok())
        return;

    {
        // Chosen this late because AddTexture may have set needsNewBuild after the value computed
        // at the start.
        const char* ext = track.IsVersion6Track() ? ".SI3" : (needsNewBuild ? ".SI2" : ".SIT");
        platform::ByteWriter sit;
        track.WriteSituationFile(sit);
        Add("WORLD\\" + w + ext, std::move(sit));
    }

    // Built now but added after the version record, which has to state whether vegetation was
    // written. A failure costs just the vegetation: the user gets a notice and the pod is still
    // saved.
    std::vector<uint8_t> vegetationFile;
    if (!track.vegetation.IsEmpty()) {
        bool ok = false;
        if (w.size() <= 21) {
            try {
                ok = track.vegetation.BuildVegetationFile(vegetationFile, w, options.date);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
        if (ok)
            vegetationBuilt = true;
        else
            Notice("Vegetation not saved",
                   "The vegetation could not be written into the pod (the name does not fit a pod entry, the "
                   "planted trees and grass are not in a writable order, or there was not enough memory to "
                   "build "
                   "it).\n\nThe pod was saved WITHOUT its vegetation. Plant it again and save.");
    }

    {
        VersionRecordOptions record;
        // True while everything in the pod also exists in the older form, which is the same
        // condition that selects the .SIT extension.
        record.legacyFallback = !needsNewBuild;
        record.hdTextures = hdOver256;
        record.vegetationWritten = vegetationBuilt;
        record.heightMapName = heightsPngName;
        record.waterfallCount = writeWaterfalls ? track.waterfalls.GetCount() : 0;
        if (track.IsVersion6Track()) {
            record.heightStep = step;
            record.heightBase = base;
        }
        record.year = options.date.year;
        record.month = options.date.month;
        record.day = options.date.day;
        platform::ByteWriter omv;
        track.WriteVersionRecord(omv, record);
        Add("DATA\\" + w + ".OMV", std::move(omv));
    }
    if (vegetationBuilt)
        Add(UpperAscii("WORLD\\" + w + ".VEG"), std::move(vegetationFile));
    if (!raceRules.empty())
        Add("WORLD\\" + w + ".CPX", raceRules);

    if (!track.lakes.IsEmpty()) {
        std::vector<uint8_t> lakesFile;
        if (BuildLakes(lakesFile))
            Add(UpperAscii("WORLD\\" + w + ".WTR"), std::move(lakesFile));
        else
            Notice("Lakes not saved",
                   "The lakes could not be written into the pod (the name does not fit a pod "
                   "entry, or a lake is in error).\n\nThe pod was saved WITHOUT its lakes. Fix "
                   "them and save again.");
    }
    if (writeWaterfalls)
        Add(UpperAscii("WORLD\\" + w + ".WFL"), std::move(waterfallFile));
    else if (!track.waterfalls.IsEmpty())
        Notice("Waterfalls not saved", "The waterfalls could not be written into the pod (the name does not "
                                       "fit a pod entry, a waterfall "
                                       "is in error, or its lake is in error).\n\nThe pod was saved WITHOUT "
                                       "its waterfalls. Fix them and "
                                       "save again.");

    if (vegetationBuilt) {
        const std::vector<VegetationModelProblem> problems =
            CollectVegetationModelsNotInstancing(track, track.vegetation, 16);
        if (!problems.empty()) {
            std::string text =
                "The game cannot instance these vegetation models. A tree model that cannot be "
                "instanced draws only the nearest ~128 copies; a grass model that cannot be "
                "instanced is not drawn at all.\n\n";
            for (const VegetationModelProblem& p : problems) {
                // Ends the list once the text is long enough; the substr below then trims the last
                // line that went over.
                if (text.size() >= 4095)
                    break;
                text += Format("%s (%s): %s\n", p.model.c_str(),
                               p.grass ? "grass - not drawn" : "tree - nearest ~128 only", p.reason.c_str());
            }
            Notice("Vegetation models will not instance", text.substr(0, 4095));
        }
    }
    Progress(60);
    if (track.levelText)
        Add("WORLD\\" + w + ".TXT", *track.levelText);
}

// Writes the pod under a temporary name in the target's own folder and renames it over the old one
// as the last step. Each failure before the rename leaves the existing pod as it was and removes
// the temporary file. AddEntries must have finished, and the method is to be run once per build
// because it shifts the entries' offsets.
bool Build::WriteArchive(const std::string& path)
{
    PodFileOps& ops = options.fileOps ? *options.fileOps : SystemPodFileOps();
    auto cannotOpen = [&](int error, bool readOnly) {
        Notice(
            kCannotWritePod,
            Format(
                "The pod was built, but this file could not be opened for writing:\n\n    %s\n\n%sNothing "
                "was written - the existing pod is untouched.\n\nReason: %s (errno %d)\n\nClose the game if "
                "it is running, check the file is not read-only, and try again.",
                path.c_str(), readOnly ? "It is marked READ-ONLY.\n\n" : "", SystemErrorText(error).c_str(),
                error));
        return false;
    };
    auto cannotFinish = [&](int error) {
        Notice(
            kCannotWritePod,
            Format(
                "The pod could not be written:\n\n    %s\n\nReason: %s (errno %d)\n\nNothing was written - "
                "the existing pod is untouched.",
                path.c_str(), SystemErrorText(error).c_str(), error));
        return false;
    };

    if (path.empty())
        return cannotOpen(ENOENT, false);
    const fs::path target(path);
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..")
        return cannotOpen(EISDIR, false);
    fs::path folderPath = target.parent_path();
    if (folderPath.empty())
        folderPath = ".";
    // Everything from here on happens inside the folder as opened now, so the
    // new pod is renamed or removed there even if the folder is moved meanwhile.
    const int folder = ops.OpenFolder(folderPath.string());
    if (folder < 0)
        return cannotOpen(errno, false);
    struct FolderCloser
    {
        PodFileOps& ops;
        int fd;
        ~FolderCloser() { ops.Close(fd); }
    } closer{ops, folder};

    struct stat existing
    {
    };
    // Flag 0 makes the call follow a symbolic link, so the mode and type tested below are those of
    // the file it leads to.
    const bool exists = ::fstatat(folder, name.c_str(), &existing, 0) == 0;
    // A read-only pod stays read-only: the rename would otherwise replace it.
    if (exists && (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return cannotOpen(EACCES, true);
    // Asks for the rights of this process, which the mode bits alone do not show. The bits are
    // tested first since a privileged process passes this check even for a file marked read-only.
    if (exists && ::faccessat(folder, name.c_str(), W_OK, 0) != 0)
        return cannotOpen(errno, false);
    if (exists && !S_ISREG(existing.st_mode))
        return cannotOpen(EISDIR, false);

    const uint64_t headerSize = kPodHeaderSize + kPodEntrySize * entries.size();
    // AddEntry kept the data itself within 32 bits; with the directory in front the total may
    // still go over. Checking here also keeps the shifted offsets in the loop below from wrapping.
    if (headerSize + data.Size() > UINT32_MAX)
        return cannotFinish(EFBIG);

    // The temporary file is in the same folder because a rename works just within one file system.
    // The 4 passed below is again the length of ".tmp".
    std::string temporary = "." + name + ".XXXXXX.tmp";
    const int fd = ops.CreateUnique(folder, temporary, 4);
    if (fd < 0)
        return cannotOpen(errno, false);
    bool open = true;
    // The errno arrives as an argument, so it is read before Close and Remove can change it. The
    // open flag keeps the descriptor from being closed twice.
    auto fail = [&](int error) {
        if (open)
            ops.Close(fd);
        open = false;
        ops.Remove(folder, temporary);
        return cannotFinish(error);
    };
    // A replaced pod passes its permissions on to the new file, which would otherwise keep those
    // the temporary file was created with.
    ops.SetMode(fd, exists ? platform::KeptFileMode(existing.st_mode) : platform::NewFileMode());

    platform::ByteWriter header;
    header.Reserve(headerSize);
    header.WriteU32(static_cast<uint32_t>(entries.size()));
    header.WriteFixedString(track.comment, kPodLabelSize);
    // The label is 80 bytes whatever its text: WriteFixedString keeps a NUL.
    for (PodEntry& entry : entries) {
        // Offsets become positions in the file: the entry at data offset 0 now starts right after
        // the directory. The records are changed in place, and WriteTrackPod later hands them to
        // the track as its pod directory.
        entry.offset = static_cast<uint32_t>(entry.offset + headerSize);
        header.WriteFixedString(entry.name, PodEntry::kNameCapacity);
        header.WriteU32(entry.size);
        header.WriteU32(entry.offset);
    }
    Progress(70);
    // The directory, then the data straight after it.
    if (const int error = data.WriteTo(fd, header.Bytes()); error != 0)
        return fail(error);
    Progress(80);
    // The data must be on the disk before the rename. In the other order a crash could leave the
    // pod's name on a file whose contents were not yet written.
    if (ops.Sync(fd) != 0)
        return fail(errno);
    // Cleared before the call because the descriptor counts as gone even when Close reports an
    // error. Such an error may be a late write failure, so it still ends the save.
    open = false;
    if (ops.Close(fd) != 0) {
        const int error = errno;
        ops.Remove(folder, temporary);
        return cannotFinish(error);
    }
    if (ops.Rename(folder, temporary, name) != 0) {
        // Saved at once, since Remove may set errno itself and the notice would then give the
        // wrong reason.
        const int error = errno;
        ops.Remove(folder, temporary);
        return cannotFinish(error);
    }
    // The new name is committed with the folder; a failure here loses nothing.
    ops.Sync(folder);
    Progress(90);
    return true;
}

// Turns what the build collected into warnings. It runs after a successful write, so the texts may
// say that the pod exists. Each text is cut to a fixed length, so a long list loses its end and
// the advice after it.
void Build::ShowReports()
{
    if (!reports.droppedNormalMaps.empty())
        Notice(
            "Normal maps dropped",
            Format("These normal maps could NOT be packed - their pod entry names are too long:\n\n%s\nThe "
                   "track is otherwise complete, but these textures will have no bump in game.\nShorten the "
                   "texture stems and build again.",
                   reports.droppedNormalMaps.c_str())
                .substr(0, 1279));
    if (!reports.droppedSurfaceMeshes.empty()) {
        // A mesh left out for a name shared with another model reads well:
        // what helps is the rename its line advises, not a check of the files.
        std::string advice = " Check that the files can be read and build again.";
        // The advice follows the cause: a name clash calls for renaming a model, an unreadable
        // file for a check of the files. If both occurred, both are given.
        if (reports.surfaceMeshEntryTaken)
            advice =
                std::string(" A model's surface-mesh entry is its name up to its last dot and\n\".SRF\": "
                            "rename one of the two models so that their entries differ") +
                (reports.surfaceMeshNotPacked ? ".\nCheck that the files can be read and build again."
                                              : ", and build again.");
        Notice(
            "Surface meshes dropped",
            Format("These surface-mesh files could NOT be packed into the pod:\n\n%s\nThe track is otherwise "
                   "complete, but the models they belong to will have no surface\ntypes in game.%s",
                   reports.droppedSurfaceMeshes.c_str(), advice.c_str())
                .substr(0, 1279));
    }
    if (!reports.longFrameNames.empty())
        Notice(
            "Animation frame names too long",
            Format(
                "These animation frame names are longer than %d characters:\n\n%s\nThe engine stores each "
                "frame's name next to that frame's SOUND name, so a longer name\noverwrites the sound "
                "instead of truncating. Rename these to at most %d characters\nincluding the extension (an "
                "11-character stem with .RAW) and build again.",
                15, reports.longFrameNames.c_str(), 15)
                .substr(0, 1279));
    if (!reports.unpackedTextures.empty())
        Notice(
            "Textures not packed",
            Format(
                "The pod was written, but these textures could not be packed properly:\n\n%s\nThe track will "
                "load, but these will be wrong or missing in game.",
                reports.unpackedTextures.c_str())
                .substr(0, 2303));
    reports.Clear();
}

} // namespace

bool PodWriteResult::Refused() const
{
    // True when the build itself was turned down. A failed write has the other caption, and a
    // cancelled build has no notices, so both give false.
    return !written && std::any_of(notices.begin(), notices.end(), [](const LoadNotice& notice) {
        return notice.caption == kCannotBuildPod;
    });
}

// Returns the reason for a refusal; no value means success or a track without race rules, and in
// the latter case out.file is empty. After a refusal out may already hold slots and order but no
// file, so the caller must look at the return value first.
std::optional<std::string> BuildPodRaceRules(CTrackPOD& track, PodRaceRules& out)
{
    out = PodRaceRules{};
    const int mode = track.raceRulesMode;
    if (mode == kRaceRulesNone)
        return std::nullopt;
    auto refuse = [](const std::string& text) {
        return std::optional<std::string>("Race rules: " +
                                          (text.empty() ? std::string("the .CPX could not be built") : text));
    };
    std::vector<CheckpointEntry> checkpoints;
    std::vector<RaceRulesWall> walls;
    std::vector<RaceRulesWallPoint> points;
    std::vector<RaceRulesLeadIn> leadIns;
    try {
        // One more than the limit is collected on purpose, so that a track with too many
        // checkpoints shows up as such when BuildRaceRulesFile gets the list.
        checkpoints.resize(kMaxCheckpointBoxes + 1);
        const int count = track.CollectCheckpoints(checkpoints);
        checkpoints.resize(std::size_t(std::min(count, kMaxCheckpointBoxes + 1)));
        // Lists the object slots holding checkpoints in ascending order, no more of them than were
        // collected. PrepareRaceRules pairs this list with the sorted order to rearrange the
        // track.
        for (long slot = 0; slot < CTrackPOD::kObjectSlots && out.slots.size() < checkpoints.size(); ++slot)
            if (const TrackObject* object = track.objects.Get(slot);
                object && object->type == kObjectCheckpoint)
                out.slots.push_back(static_cast<int>(slot));
        // The order records where each sorted checkpoint stood before, as an index into the
        // collected list.
        SortCheckpointEntries(checkpoints, &out.order);
        if (track.walls.GetCount() > 0 && mode != kRaceRulesRace) {
            std::string error;
            if (!CollectWalls(track, walls, points, error))
                return refuse(error);
        }
    } catch (const std::bad_alloc&) {
        return refuse(track.walls.GetCount() > 0 ? "out of memory exporting the walls" : "out of memory");
    }
    if (mode != kRaceRulesRace)
        for (int course = 2; course <= 4; ++course)
            if (const int lane = track.GetLeadInLane(course); lane >= 0)
                leadIns.push_back(RaceRulesLeadIn{course, 1, lane});
    // "WORLD\" plus ".CPX" leave 21 of 31 characters for the name.
    if (track.worldName.size() > 21)
        return refuse("the track name does not fit a pod entry (WORLD\\<name>.CPX)");
    std::string error;
    std::optional<std::vector<uint8_t>> built =
        BuildRaceRulesFile(mode, track.raceRulesFlag, checkpoints, walls, points, leadIns, error);
    if (!built)
        return refuse(error.substr(0, 255));
    out.file = std::move(*built);
    return std::nullopt;
}

// Checks that the height arrays present and the file size match the terrain mode, so that the
// writers do not work from a missing or wrong array. For 256 x 256 cells the sizes are 65,536
// bytes for traditional terrain, 131,072 for the 16-bit modes and 2,097,152 for the full map.
std::optional<std::string> PodTerrainRefusal(const CTrackPOD& track)
{
    const CTerrainGrid& grid = track.terrain;
    const int mode = grid.GetMode();
    const int64_t n = int64_t(track.GetWorldCells()) * track.GetWorldCells();
    bool agree = grid.GetHeights8() != nullptr;
    if (mode == kTerrainTraditional8)
        agree = agree && !grid.GetHeights16() && !grid.GetFullMapHeights() && GetHeightFileSize(grid) == n;
    else if (mode == kTerrainFiner16 || mode == kTerrainSpline16)
        agree = agree && grid.GetHeights16() && GetHeightFileSize(grid) == n * 2;
    else
        agree = agree && grid.GetFullMapHeights() && GetHeightFileSize(grid) == n * 32;
    if (!agree)
        return std::string("Terrain mode and height data disagree; export refused.");
    return std::nullopt;
}

std::optional<std::string> PodWorldNameRefusal(const CTrackPOD& track)
{
    // Entries are named from the whole world name, the name the situation and
    // level files use for each other, so the loader finds every one of them.
    // Up to 20 characters everything fits but the detail and mask maps, which
    // are left out with a notice.
    if (track.worldName.size() <= std::size_t(kTrackFileNameLimit))
        return std::nullopt;
    return Format("The track file name \"%s\" is %d characters; a pod can hold the track's files only "
                  "under a name of at most %d (LEVELS\\<name>.LVL must fit a pod entry).\n\nNothing was "
                  "written. The existing pod, if any, is untouched.",
                  track.worldName.c_str(), static_cast<int>(track.worldName.size()), kTrackFileNameLimit);
}

// Collects the refusals in one go so that the user can see them together. Race rules are tried
// just when the name is accepted, since they have a name check of their own and would report the
// same fault twice.
std::vector<std::string> FindPodBuildRefusals(CTrackPOD& track)
{
    std::vector<std::string> refusals;
    if (std::optional<std::string> terrain = PodTerrainRefusal(track))
        refusals.push_back(std::move(*terrain));
    if (std::optional<std::string> name = PodWorldNameRefusal(track)) {
        refusals.push_back(std::move(*name));
    } else {
        PodRaceRules rules;
        if (std::optional<std::string> race = BuildPodRaceRules(track, rules))
            refusals.push_back(std::move(*race));
    }
    return refusals;
}

// Prepares the ground and solves the lakes on it. The caller must test filled: when memory runs
// out or the ground cannot be filled, no solve takes place and the lakes keep their earlier state.
std::unique_ptr<PodLakeGround> SolveLakesForPod(CTrackPOD& track)
{
    track.lakes.SetNotchMode(LakeNotchMode::NotchEdges);
    auto ground = std::make_unique<PodLakeGround>();
    if (track.lakes.IsEmpty()) {
        // Without lakes the fill counts as done and the solve sees no ground.
        ground->filled = true;
        track.RefreshLakeWaterfallData();
        track.lakes.Solve(ground->ground, track.GetWaterLevel());
        return ground;
    }
    try {
        // One value for each cell, kept in the returned object beside the ground, so both last as
        // long as the caller needs them.
        ground->lowest.assign(std::size_t(track.GetWorldCells()) * std::size_t(track.GetWorldCells()), 0);
        ground->filled = track.FillLakeGround(ground->ground, ground->lowest);
    } catch (const std::bad_alloc&) {
        ground->filled = false;
    }
    // Comes before the solve in both branches, so that the solve works with current waterfall
    // data.
    track.RefreshLakeWaterfallData();
    if (ground->filled)
        track.lakes.Solve(ground->ground, track.GetWaterLevel());
    return ground;
}

// Gives two low and high pairs. A version 6 track replaces one of them: the first for a 512-cell
// world, the second otherwise. Other tracks keep the fixed values.
LakeHeightRanges GetLakeHeightLimits(const CTrackPOD& track, int step, int base)
{
    LakeHeightRanges out{1, 4096, 1, 0};
    if (!track.IsVersion6Track())
        return out;
    if (step <= 0)
        step = 1;
    // With step 128 and base 0 the range is 1 to 2 * 512 = 1,024. A step of 0 or less was raised
    // to 1 above, which avoids a division by zero.
    const int low = 2 * base + 1;
    const int high = 2 * (base + 65536 / step);
    if (track.GetWorldCells() == 512) {
        out[0] = low;
        out[1] = high;
    } else {
        out[2] = low;
        out[3] = high;
    }
    return out;
}

std::vector<uint8_t> BuildMtm1MixTable()
{
    // Sixteen of each value in turn: 31 rows of 256 bytes.
    std::vector<uint8_t> table(7936);
    // Bytes 0 to 15 are 0, bytes 16 to 31 are 1, and so on. After 4,096 bytes the value wraps to
    // 0, so the last byte is 495 - 256 = 239.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint8_t>(i / 16);
    return table;
}

std::vector<uint8_t> BuildMtm1FogTable()
{
    // Sixteen identity rows: fogging leaves every palette entry as it is.
    std::vector<uint8_t> table(4096);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint8_t>(i % 256);
    return table;
}

// The light table has the same identity rows as the fog table, so lighting also leaves each
// palette index as it is.
std::vector<uint8_t> BuildMtm1LightTable()
{
    return BuildMtm1FogTable();
}

// Runs the whole save: checks, race rules, entries, archive, reports. The return value is false
// for a pod that was written but has texture problems, so result.written is what tells whether the
// file exists. Race rules and ground boxes may have changed the track even if the save fails
// later; result.trackChanged says so.
bool WriteTrackPod(CTrackPOD& track, const std::string& path, const PodWriteOptions& options,
                   PodWriteResult& result)
{
    result = PodWriteResult{};
    const int cells = track.GetWorldCells();
    // 512 cells are accepted for version 6 tracks alone. A wrong size returns false without a
    // notice.
    if (!(cells == 256 || (cells == 512 && track.IsVersion6Track())))
        return false;

    const int mode = track.terrain.GetMode();
    const int64_t n = int64_t(cells) * cells;
    if (std::optional<std::string> refusal = PodTerrainRefusal(track)) {
        result.notices.push_back(LoadNotice{kCannotBuildPod, std::move(*refusal), true});
        return false;
    }

    PodFileOps& ops = options.fileOps ? *options.fileOps : SystemPodFileOps();
    std::string scratchFolder = options.scratchFolder;
    if (scratchFolder.empty()) {
        std::error_code ec;
        scratchFolder = fs::temp_directory_path(ec).string();
        if (ec || scratchFolder.empty())
            scratchFolder = "/tmp";
    }
    // Declared ahead of the stream and the Build that refer to it, so it is destroyed after them;
    // its scratch file is deleted at that point, however this function ends.
    PodData data(ops, std::move(scratchFolder), options.memoryLimit);
    PodDataStreamBuf streamBuf(data);
    std::ostream stream(&streamBuf);
    Build b(track, options, result, data, stream);
    if (std::optional<std::string> refusal = PodWorldNameRefusal(track)) {
        result.notices.push_back(LoadNotice{kCannotBuildPod, std::move(*refusal), true});
        return false;
    }
    b.world = track.worldName;
    b.cells = cells;
    b.n = std::size_t(n);
    b.noLegacyFallback = track.omitRawFallback || track.IsVersion6Track() || mode != kTerrainTraditional8;

    if (track.IsVersion6Track()) {
        // The heights are brought in step and the scale updated before the range check, which then
        // fills in the step and base used by the whole build. A failure is reported through
        // errorCode instead of a notice.
        track.terrain.SyncHeights();
        track.UpdateHeightScale();
        int32_t lowest = 0;
        result.errorCode = CheckV6HeightRange(track, b.step, b.base, lowest);
        if (result.errorCode != 0)
            return false;
    }

    std::vector<uint8_t> raceRules;
    if (!b.PrepareRaceRules(raceRules))
        return false;

    try {
        b.entries.reserve(1024);
        // Allocations inside may throw at many points. Catching here turns them into one fatal
        // notice, and the target has not been touched yet.
        b.AddEntries(raceRules);
    } catch (const std::bad_alloc&) {
        b.Fatal("Out of memory building the pod.");
    }
    // Last moment at which a cancel is honoured; after this the archive is written to the end.
    if (b.stop == Stop::kNone && b.Cancelled())
        b.stop = Stop::kCancelled;
    if (b.stop == Stop::kCancelled) {
        // A cancel is the user's own choice, so warnings gathered on the way are dropped. After a
        // fatal stop the notices stay, because they give the reason.
        result.notices.clear();
        result.textureProblem = false;
        return false;
    }
    if (b.stop == Stop::kFatal) {
        result.textureProblem = false;
        return false;
    }
    if (!b.WriteArchive(path)) {
        result.textureProblem = false;
        return false;
    }
    result.written = true;
    // Taken after WriteArchive, so the offsets are positions in the finished file.
    track.podDirectory = b.entries;
    b.ShowReports();
    return !result.textureProblem;
}
