#pragma once
// Files of the user's own configuration (control registry, ports profile): where they live and
// how they are replaced, so that no other account can read them, swap them or plant a link.

#include <filesystem>
#include <string_view>

namespace tessaly::winapi {

// ${XDG_CONFIG_HOME:-$HOME/.config}; with neither set, a per-user folder /tmp/tessaly-<uid>
// that is created 0700 and used only while it is a real folder owned by this user and closed
// to others. Empty when no such folder can be had.
std::filesystem::path userConfigBase();

// Replaces `path` by `body` through a temporary file in the same folder that is created
// exclusively (never through a link) with mode 0600, synced, then renamed over the file.
bool replaceFilePrivately(const std::filesystem::path& path, std::string_view body);

}  // namespace tessaly::winapi
