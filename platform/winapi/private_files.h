#pragma once
// Files of the user's own configuration (control registry, ports profile): where they live and
// how they are replaced, so that no other account can read them, swap them or plant a link; and
// how any settings file is read, so that nothing but a regular file is waited on or taken in.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessaly::winapi {

// ${XDG_CONFIG_HOME:-$HOME/.config}; with neither set, a per-user folder /tmp/tessaly-<uid>
// that is created 0700 and used only while it is a real folder owned by this user and closed
// to others. Empty when no such folder can be had.
std::filesystem::path userConfigBase();

// Replaces `path` by `body` through a temporary file in the same folder that is created
// exclusively (never through a link) with mode 0600, synced, then renamed over the file.
bool replaceFilePrivately(const std::filesystem::path& path, std::string_view body);

// What reading a settings file found.
struct SettingsFile {
  enum class Status { Read, Missing, Refused };
  Status status = Status::Missing;
  std::string bytes;   // the whole file when Read
  mode_t mode = 0;     // its mode, taken from the open file, when Read
  std::string reason;  // when Refused: why, e.g. "is a named pipe, not a regular file"
  // When Refused, the same for a text in the operator's language: the kind of refusal, and the
  // file's type (NotRegular, as in st_mode), the system's error number (Unreadable) or the limit
  // (TooLarge).
  enum class Refusal { None, NotRegular, Unreadable, TooLarge };
  Refusal refusal = Refusal::None;
  mode_t kind = 0;
  int error = 0;
  std::size_t limit = 0;
};

enum class FinalLink { Follow, Refuse };

// Settings files are far smaller; a bigger one is refused rather than read into memory.
inline constexpr std::size_t kSettingsFileLimit = 4u << 20;

// Reads a settings file only when it is a regular file. It is opened without blocking, so a named
// pipe or a device cannot stall the reader, and its kind is checked on the open descriptor, so
// nothing can be swapped in between the check and the read. A path that does not exist (or runs
// through something that is not a folder) is Missing.
SettingsFile readSettingsFile(const std::filesystem::path& path, FinalLink link = FinalLink::Follow,
                              std::size_t limit = kSettingsFileLimit);

}  // namespace tessaly::winapi
