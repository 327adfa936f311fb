#include "update_manifest.hpp"

#include <array>

#include "json_members.hpp"

namespace quillora {
namespace {

constexpr std::array<std::string_view, 5> member_names = {"versao", "windows", "mac", "notas", "linux"};

ManifestFault fault_of(JsonFault fault) {
    switch (fault) {
        case JsonFault::NotJson: return ManifestFault::NotJson;
        case JsonFault::NotAnObject: return ManifestFault::NotAnObject;
        case JsonFault::TextAfterObject: return ManifestFault::TextAfterObject;
        case JsonFault::RepeatedMember: return ManifestFault::RepeatedMember;
    }
    return ManifestFault::NotJson;
}

// A string, or absent for null; anything else is the wrong type.
bool take(MemberValue& value, std::optional<std::string>& into) {
    switch (value.kind) {
        case MemberKind::String: into = std::move(value.text); return true;
        case MemberKind::Absent:
        case MemberKind::Null: return true;
        case MemberKind::Other: return false;
    }
    return false;
}

}  // namespace

ManifestReading read_update_manifest(std::string_view body) {
    auto reading = read_object_members(body, member_names);
    if (const auto* fault = std::get_if<JsonFault>(&reading)) return fault_of(*fault);
    auto& values = std::get<std::vector<MemberValue>>(reading);
    std::optional<std::string> versao;
    UpdateManifest manifest;
    if (!take(values[0], versao) || !take(values[1], manifest.windows) || !take(values[2], manifest.mac) ||
        !take(values[3], manifest.notas) || !take(values[4], manifest.linux_link))
        return ManifestFault::WrongMemberType;
    if (!versao) return ManifestFault::VersaoMissing;
    manifest.versao = std::move(*versao);
    return manifest;
}

}  // namespace quillora
