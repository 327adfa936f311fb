// The kept permission answers are a file on the user's disk and may hold
// anything. Whatever it holds: what is read survives a write and a read
// unchanged, and no kept answer makes a page of another site, or a kind never
// asked about, get anything but a refusal.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "site_permissions.hpp"

using namespace quillora;
using quillora::fuzz::require;

namespace {

const NavigationTables tables{"quillora", std::nullopt, {"www.quillora.com.br", "quillora.com.br"}};

constexpr shell::PermissionKind never_asked[] = {
    shell::PermissionKind::PointerLock, shell::PermissionKind::DeviceInfo, shell::PermissionKind::MediaKeys,
    shell::PermissionKind::WebsiteDataAccess, shell::PermissionKind::Other};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto answers = parse_remembered_answers(text);
    require(parse_remembered_answers(serialise_remembered_answers(answers)) == answers,
            "answers survive a write and a read");
    for (const auto& [origin, kept] : answers) {
        require(!kept.empty(), "an origin is kept only with an answer");
        require(parse_origin(origin_text(origin)) == origin, "an origin survives its text");
        const bool service = origin.scheme == "https" && origin.port == 0 &&
                             (origin.host == "www.quillora.com.br" || origin.host == "quillora.com.br");
        for (int kind = 0; kind <= static_cast<int>(shell::PermissionKind::Other); ++kind) {
            const shell::PermissionRequest request{static_cast<shell::PermissionKind>(kind), origin, false};
            const auto outcome = decide_permission(request, tables, answers);
            if (!service) require(outcome == PermissionOutcome::Refuse, "another site is refused");
            require(decide_permission({request.kind, origin, true}, tables, answers) == PermissionOutcome::Refuse,
                    "a frame of another site is refused");
        }
        for (const auto kind : never_asked)
            require(decide_permission({kind, origin, false}, tables, answers) == PermissionOutcome::Refuse,
                    "a kind never asked about is refused");
    }
    return 0;
}
