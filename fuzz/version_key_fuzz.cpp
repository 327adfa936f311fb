// Version texts come from the manifest. Two texts, split at the first NUL:
// every key has one to three numbers, and "newer" is a strict order.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "version_key.hpp"

using quillora::VersionOrder;
using quillora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nul = input.find('\0');
    const std::string_view a = input.substr(0, nul);
    const std::string_view b = nul == std::string_view::npos ? std::string_view("1.0.0") : input.substr(nul + 1);

    for (const auto text : {a, b}) {
        const auto key = quillora::version_key(text);
        require(!key.empty() && key.size() <= 3, "a key has one to three numbers");
        require(quillora::compare_offered_version(text, text) == VersionOrder::NotNewer,
                "a text is not newer than itself");
    }
    const bool a_newer = quillora::compare_offered_version(a, b) == VersionOrder::Newer;
    const bool b_newer = quillora::compare_offered_version(b, a) == VersionOrder::Newer;
    require(!(a_newer && b_newer), "two texts are never each newer than the other");
    if (!a_newer && !b_newer)
        require(quillora::version_key(a) == quillora::version_key(b), "neither newer means equal keys");
    return 0;
}
