#pragma once

// One reader for the JSON objects the program is sent (a page's command
// arguments, the release manifest): it streams the text past, keeps the
// strings of the members asked for and nothing else, and sees what a
// document reader would hide, such as a member named twice.

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillora {

enum class JsonFault {
    NotJson,          // not JSON at all, broken part way (invalid UTF-8 included), a NUL or a byte order mark
    NotAnObject,      // a JSON value, but not an object
    TextAfterObject,  // the object is followed by more than white space
    RepeatedMember,   // a member of the object named twice
};

enum class MemberKind { Absent, Null, String, Other };

struct MemberValue {
    MemberKind kind = MemberKind::Absent;
    std::string text;  // for a string

    bool operator==(const MemberValue&) const = default;
};

// One value per name asked for, in that order. Members of other names, and
// whatever lies inside them, are passed over.
using MemberReading = std::variant<std::vector<MemberValue>, JsonFault>;

MemberReading read_object_members(std::string_view json, std::span<const std::string_view> names);

}  // namespace quillora
