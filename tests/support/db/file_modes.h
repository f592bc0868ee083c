#pragma once
// File modes that hold for root too. Tests may run as root (CI does), whom a file of mode 0444
// does not stop: the capabilities that let root read and write past the modes
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER) are taken out of the calling thread's
// effective set while the object lives and given back afterwards. A file opened meanwhile is
// opened as any user would open it: SQLite opens a file it may only read read-only, as it does on
// a station whose user may not write the shared file. For any other user it changes nothing.
//
//   chmod(file, 0444);
//   { File_Modes_Apply asAnyUser; cn.open(text); }  // cn may read the file, not write it

#include <cstdint>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessaly::testing {

class File_Modes_Apply {
public:
    File_Modes_Apply()
    {
        if (syscall(SYS_capget, &header_, data_) != 0) return;
        saved_ = data_[0].effective;
        data_[0].effective &= ~kOverrides;
        changed_ = saved_ != data_[0].effective && syscall(SYS_capset, &header_, data_) == 0;
    }
    ~File_Modes_Apply()
    {
        if (!changed_) return;
        data_[0].effective = saved_;
        syscall(SYS_capset, &header_, data_);
    }
    File_Modes_Apply(const File_Modes_Apply&) = delete;
    File_Modes_Apply& operator=(const File_Modes_Apply&) = delete;

private:
    static constexpr std::uint32_t kOverrides =
        (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data_[2]{};
    std::uint32_t saved_ = 0;
    bool changed_ = false;
};

} // namespace tessaly::testing
