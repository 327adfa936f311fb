#pragma once

// Where a download is saved: the name it keeps, the folder it goes to, and
// the first free name there. Pure: the file system is asked through a probe.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "quillora/shell/result.hpp"

namespace quillora {

inline constexpr std::string_view default_download_name = "arquivo";
inline constexpr int last_download_number = 999;

// The last component of the engine's proposed destination, exactly as
// proposed; "arquivo" when there is none, it is not valid UTF-8, it is blank,
// or it could name anything but a file inside the folder ("." "..", a
// separator, a NUL).
std::string download_file_name(const std::filesystem::path& proposed);

struct FileNameParts {
    std::string_view stem;
    std::string_view extension;  // from the last "." on; none when that "." comes first
};
FileNameParts split_file_name(std::string_view name);

// "stem (n).ext"
std::string numbered_file_name(std::string_view name, int number);

// The Downloads folder; else the proposed destination's folder, which may be
// empty so that the name stands alone.
std::filesystem::path download_folder(const shell::Result<std::filesystem::path>& downloads_folder,
                                      const std::filesystem::path& proposed);

enum class PathState { Free, Taken };
using PathProbe = std::function<PathState(const std::filesystem::path&)>;

enum class DestinationKind {
    FreeName,  // nothing is at the path
    AllTaken,  // every candidate is taken: the plain name, which exists
};

struct DownloadDestination {
    std::filesystem::path path;
    DestinationKind kind = DestinationKind::FreeName;
    bool operator==(const DownloadDestination&) const = default;
};

// The plain name, then "stem (2).ext" to "stem (999).ext": the first the
// probe calls free.
DownloadDestination choose_download_destination(const std::filesystem::path& folder, std::string_view name,
                                                const PathProbe& probe);

}  // namespace quillora
