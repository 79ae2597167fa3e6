#pragma once

// A scope in which the calling thread is held to the permission bits of files
// and folders as a user other than root is: root's rights to read, write and
// search past them are set aside (from the thread's effective rights only, so
// they come back when the scope ends). The tests may run as root, and a
// folder of mode 0333 is one that root lists while a user cannot. Rights are
// a thread's own: only this thread's calls are held to the bits.

#include <filesystem>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

class PlainUserFileRights
{
public:
    PlainUserFileRights()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct held[2] = {saved_[0], saved_[1]};
        for (const int right : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            held[right / 32].effective &= ~(1u << (right % 32));
        set_ = ::syscall(SYS_capset, &header_, held) == 0;
    }
    ~PlainUserFileRights()
    {
        if (set_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    PlainUserFileRights(const PlainUserFileRights&) = delete;
    PlainUserFileRights& operator=(const PlainUserFileRights&) = delete;

    // Whether the rights were set aside (a user other than root has none to set aside).
    bool Set() const { return set_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool set_ = false;
};

// Runs work on this thread as a user other than root, with the folder one it
// may write into but not list (mode 0333), then makes the folder readable
// again. False, with nothing run, when the folder can be listed all the same.
template <class Work> bool WithFolderUnlisted(const std::filesystem::path& folder, Work&& work)
{
    std::filesystem::permissions(folder, std::filesystem::perms(0333));
    bool unlisted = false;
    {
        const PlainUserFileRights plainUser;
        std::error_code refused;
        const std::filesystem::directory_iterator listing(folder, refused);
        unlisted = static_cast<bool>(refused);
        if (unlisted)
            work();
    }
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    return unlisted;
}
