#pragma once

// The desktop's user folders (Downloads, ...) are named in user-dirs.dirs and
// may not be there yet: a fresh account, a folder the user removed, a name set
// before its folder was made. They are made as xdg-user-dirs makes them, but
// only inside the home folder: a missing folder outside it is most likely a
// drive not mounted, where making it would put files on the wrong disk.

#include <filesystem>
#include <optional>

namespace quillora::shell {

// Mode of a folder made for the user, before the umask.
inline constexpr unsigned user_folder_mode = 0755;

// The folder to make, in normal form, when named may be made: absolute,
// without "." or ".." steps, strictly inside an absolute home that is not the
// root. None otherwise.
std::optional<std::filesystem::path> user_folder_to_make(const std::filesystem::path& named,
                                                         const std::filesystem::path& home);

}  // namespace quillora::shell
