#pragma once
// Why a settings or text file was refused, in the operator's language ("是命名管道,不是普通文件" /
// "is a named pipe, not a regular file"), to follow the file's name.

#include "platform/winapi/private_files.h"

#include <QString>

namespace tessaly::core {

QString File_Refusal_Text(const winapi::SettingsFile& file);

} // namespace tessaly::core
