// Every address a page names passes split_url and then the load test. Any
// text: splitting is stable, only the scheme and a special host change case,
// and a URL that may load is one of the program's own.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "build_config.hpp"
#include "fuzz_check.hpp"
#include "navigation_policy.hpp"
#include "quillora/shell/url.hpp"

using namespace quillora;
using quillora::fuzz::require;

namespace {

bool lower_case(std::string_view text) {
    for (const char c : text)
        if (c >= 'A' && c <= 'Z') return false;
    return true;
}

bool may_load_anywhere(std::string_view scheme, const NavigationTables& tables) {
    return scheme == "blob" || scheme == "data" || scheme == "about" || scheme == tables.own_scheme;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto url = shell::split_url(text);
    if (!url) return 0;

    require(url->text.size() == text.size(), "splitting keeps the text's length");
    require(!url->scheme.empty() && lower_case(url->scheme), "the scheme is lower case");
    require(url->text.compare(0, url->scheme.size(), url->scheme) == 0 && url->text[url->scheme.size()] == ':',
            "the text begins with the scheme and a colon");
    require(shell::split_url(url->text) == url, "splitting a split URL changes nothing");
    if (url->host) require(url->text.find(*url->host) != std::string::npos, "the host is part of the text");

    const auto& tables = program_tables();
    const bool loads = load_test(*url, tables) == shell::NavigationVerdict::Load;
    if (loads && !may_load_anywhere(url->scheme, tables)) {
        require(url->scheme == "https", "only https reaches a web host");
        require(url->host == build::service_hosts[0] || url->host == build::service_hosts[1],
                "a web URL that loads is on a service host");
    }
    for (const bool gesture : {false, true}) {
        const auto top = decide_navigation({*url, shell::FrameScope::TopFrame, gesture}, tables);
        require((top.verdict == shell::NavigationVerdict::Load) == loads, "the top frame loads what the test allows");
        require(top.verdict == shell::NavigationVerdict::Refuse || top.hand_off == HandOff::None,
                "nothing that loads is handed off");
        const auto unknown = decide_navigation({*url, shell::FrameScope::Unknown, gesture}, tables);
        if (unknown.hand_off == HandOff::ToOpener)
            require(gesture && unknown.verdict == shell::NavigationVerdict::Refuse,
                    "a frame never launches a handler without the user");
    }
    const auto new_window = decide_new_window({*url});
    require(new_window == external_hand_off(*url), "a new window goes to the hand-off as is");
    return 0;
}
