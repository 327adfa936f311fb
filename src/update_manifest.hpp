#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillora {

// The service's release manifest. An optional member given as null reads as
// absent.
struct UpdateManifest {
    std::string versao;
    std::optional<std::string> windows;
    std::optional<std::string> mac;
    std::optional<std::string> notas;
    std::optional<std::string> linux_link;  // the member "linux": the Linux program's download link

    bool operator==(const UpdateManifest&) const = default;
};

enum class ManifestFault {
    NotJson,          // not JSON at all, or broken part way (invalid UTF-8 included)
    NotAnObject,      // a JSON value, but not an object
    TextAfterObject,  // the object is followed by more than white space
    VersaoMissing,    // no versao, or versao null
    WrongMemberType,  // a known member holds something other than a string (or null)
    RepeatedMember,   // a member of the object named twice
};

using ManifestReading = std::variant<UpdateManifest, ManifestFault>;

// Reads a manifest body under the reading rules: one object, white space
// around it, known members typed, others ignored whatever they hold.
ManifestReading read_update_manifest(std::string_view body);

}  // namespace quillora
