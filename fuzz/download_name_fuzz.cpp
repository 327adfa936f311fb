// The download's name is proposed by the web server. Whatever it proposes,
// the file lands directly inside the folder under a name that cannot leave it,
// and the free name chosen is the first one the probe calls free. Input: two
// bytes say how many candidates are taken, one whether the Downloads folder
// is known, the rest is the engine's proposed destination.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "download_name.hpp"
#include "fuzz_check.hpp"

using namespace quillora;
using quillora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int taken_count = (data[0] | data[1] << 8) % (last_download_number + 2);
    const bool downloads_known = data[2] & 1;
    const std::string proposed(reinterpret_cast<const char*>(data) + 3, size - 3);

    const std::string name = download_file_name(proposed);
    require(!name.empty() && name != "." && name != "..", "the name is a file's name");
    require(name.find('/') == std::string::npos && name.find('\0') == std::string::npos,
            "the name holds no separator and no NUL");

    const auto [stem, extension] = split_file_name(name);
    require(std::string(stem) + std::string(extension) == name, "stem and extension make the name");
    require(extension.empty() || extension.front() == '.', "an extension starts with its dot");

    const std::filesystem::path home = "/home/u/Downloads";
    const shell::Result<std::filesystem::path> downloads =
        downloads_known ? shell::Result<std::filesystem::path>(home)
                        : shell::Result<std::filesystem::path>(shell::Error{"none"});
    const auto folder = download_folder(downloads, proposed);
    if (downloads_known) require(folder == home, "the Downloads folder is used when known");

    // The first taken_count candidates are taken.
    std::set<std::filesystem::path> asked;
    const auto destination = choose_download_destination(folder, name, [&](const std::filesystem::path& path) {
        require(path.parent_path() == folder, "every candidate lies directly in the folder");
        require(path.filename() == path.filename().lexically_normal(), "a candidate's name is plain");
        require(asked.insert(path).second, "no candidate is asked twice");
        return static_cast<int>(asked.size()) <= taken_count ? PathState::Taken : PathState::Free;
    });
    require(destination.path.parent_path() == folder, "the destination lies directly in the folder");
    if (taken_count <= last_download_number - 1) {
        require(destination.kind == DestinationKind::FreeName, "a free name is found while one is left");
        const auto expected = taken_count == 0 ? name : numbered_file_name(name, taken_count + 1);
        require(destination.path.filename() == expected, "the first free candidate is chosen");
    } else {
        require(destination.kind == DestinationKind::AllTaken && destination.path.filename() == name,
                "with every name taken the plain name comes back");
    }
    return 0;
}
