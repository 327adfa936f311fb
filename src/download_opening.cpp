#include "download_opening.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "quillora/shell/ascii.hpp"

namespace quillora {
namespace {

// Types whose default handler may run the file. The MIME database makes many
// of these subclasses of application/x-executable; they are named one by one
// here because the subclass tree is the system's, not ours.
constexpr std::string_view runnable_types[] = {
    // native programs and libraries
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    // scripts
    "application/x-shellscript",
    "text/x-sh",
    "application/x-csh",
    "application/x-perl",
    "application/x-ruby",
    "text/x-python",
    "text/x-python3",
    "application/x-python-bytecode",
    "text/x-lua",
    "application/x-awk",
    "text/tcl",
    "application/x-php",
    "application/javascript",
    "application/ecmascript",
    "text/javascript",
    "text/vbscript",
    // desktop entries
    "application/x-desktop",
    "application/x-gnome-app-info",
    // AppImages
    "application/vnd.appimage",
    "application/x-iso9660-appimage",
    // Java
    "application/x-java-archive",
    "application/java-archive",
    "application/x-jar",
    "application/x-java-jnlp-file",
    // Windows programs, installers, scripts and shortcuts
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msdos-program",
    "application/x-ms-ne-executable",
    "application/vnd.microsoft.portable-executable",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-bat",
    "text/x-ms-regedit",
};

}  // namespace

OpenAfterDownload what_to_open(std::optional<std::string_view> content_type) {
    // Unknown is not known to be harmless.
    if (!content_type) return OpenAfterDownload::Folder;
    const std::string type = shell::ascii_lowered(*content_type);
    const bool runnable = std::ranges::find(runnable_types, type) != std::end(runnable_types);
    return runnable ? OpenAfterDownload::Folder : OpenAfterDownload::File;
}

}  // namespace quillora
