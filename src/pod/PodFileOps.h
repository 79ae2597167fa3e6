#pragma once

// The file operations a pod build goes through: the scratch file it streams
// every entry into and the final write beside the target. They sit behind one
// interface so that tests can make the k-th write or the rename fail without
// filling a real disk.
//
// Names are taken inside a folder: a descriptor from OpenFolder, or
// kWorkingFolder for a path as it stands. A pod's new file is made, renamed
// and removed inside the target's folder opened once, so the file follows the
// folder should it be moved while the pod is written.

#include <cstddef>
#include <cstdint>
#include <string>

class PodFileOps
{
public:
    // Paths are taken as they are (relative to the working folder).
    static constexpr int kWorkingFolder = -100;

    virtual ~PodFileOps() = default;

    // Opens a folder for the operations below; the descriptor, or -1 with
    // errno set. It is closed with Close.
    virtual int OpenFolder(const std::string& path);
    // Creates a new file exclusively (mode 0600, never through a symbolic
    // link) from a name that ends in "XXXXXX" followed by suffixLength
    // characters; the X's are replaced by the unique part. The descriptor, or
    // -1 with errno set.
    virtual int CreateUnique(int folder, std::string& nameTemplate, int suffixLength);
    // The bytes written (possibly fewer), or -1 with errno set.
    virtual long Write(int fd, const void* data, std::size_t size);
    // The bytes read (0 at the end), or -1 with errno set.
    virtual long Read(int fd, void* data, std::size_t size);
    virtual bool Rewind(int fd);
    // Copies up to size bytes from the current position of one file to the
    // current position of another without passing them through this process;
    // the bytes copied (0 at the end of the source), or -1 with errno set.
    // EXDEV, EINVAL, ENOSYS or EOPNOTSUPP before the first byte: the two files
    // cannot be copied this way and are to be read and written instead.
    virtual long CopyRange(int from, int to, std::size_t size);
    // 0, or -1 with errno set.
    virtual int Sync(int fd);
    virtual int Close(int fd);
    // Both names inside the same folder.
    virtual int Rename(int folder, const std::string& from, const std::string& to);
    virtual int Remove(int folder, const std::string& name);
    // Gives the file the permissions an ordinary new file gets (or the mode
    // of the file it replaces); failures are not fatal.
    virtual void SetMode(int fd, unsigned mode);
};

// The operating system's own operations.
PodFileOps& SystemPodFileOps();

// Writes all of size bytes, retrying short writes; false with errno set.
bool WriteAll(PodFileOps& ops, int fd, const void* data, std::size_t size);
