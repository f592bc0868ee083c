/*
 * Words the refusal recorded in a SettingsFile as a phrase in the operator's language, picking the
 * detail that fits the reason: the kind of file, the system error or the size limit.
 */
#include "app/core/file_refusal.h"
#include "app/core/state.h"

#include <sys/stat.h>

#include <cstring>

namespace tessaly::core {

QString File_Refusal_Text(const winapi::SettingsFile& file)
{
    using Refusal = winapi::SettingsFile::Refusal;
    switch (file.refusal) {
    case Refusal::NotRegular: {
        // The S_IS macros look only at the file type bits, so permission bits in the mode do not
        // matter.
        const mode_t m = file.kind;
        const QString kind = S_ISDIR(m)    ? Own_Text("文件夹", "a folder")
                             : S_ISFIFO(m) ? Own_Text("命名管道", "a named pipe")
                             : S_ISCHR(m)  ? Own_Text("字符设备", "a character device")
                             : S_ISBLK(m)  ? Own_Text("块设备", "a block device")
                             : S_ISSOCK(m) ? Own_Text("套接字", "a socket")
                             : S_ISLNK(m)  ? Own_Text("符号链接", "a symbolic link")
                                           : Own_Text("特殊文件", "a special file");
        return Own_Text("是%1,不是普通文件", "is %1, not a regular file").arg(kind);
    }
    case Refusal::Unreadable:
        // strerror answers in the locale's encoding, hence fromLocal8Bit.
        return Own_Text("无法读取(%1)", "cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(file.error)));
    case Refusal::TooLarge:
        return Own_Text("大于 %1 字节,不是设置文件应有的大小", "is larger than %1 bytes, too large for a settings file")
            .arg(static_cast<qulonglong>(file.limit));
    case Refusal::None: break;
    }
    // Reached when no refusal is set; the recorded reason is passed on untranslated.
    return QString::fromStdString(file.reason);
}

} // namespace tessaly::core
