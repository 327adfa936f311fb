#include "json_members.hpp"

#include <optional>
#include <set>

#include <nlohmann/json.hpp>

namespace quillora {
namespace {

using json = nlohmann::json;

class MemberEvents final : public json::json_sax_t {
public:
    explicit MemberEvents(std::span<const std::string_view> names) : names_(names), values_(names.size()) {}

    bool null() override { return value(MemberKind::Null); }
    bool boolean(bool) override { return value(MemberKind::Other); }
    bool number_integer(json::number_integer_t) override { return value(MemberKind::Other); }
    bool number_unsigned(json::number_unsigned_t) override { return value(MemberKind::Other); }
    bool number_float(json::number_float_t, const std::string&) override { return value(MemberKind::Other); }
    bool string(std::string& text) override { return value(MemberKind::String, &text); }
    bool binary(json::binary_t&) override { return value(MemberKind::Other); }

    bool start_object(std::size_t) override {
        if (depth_ == 0) return ++depth_, true;
        return open();
    }
    bool start_array(std::size_t) override { return depth_ == 0 ? fail(JsonFault::NotAnObject) : open(); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(std::string& name) override {
        if (depth_ != 1) return true;
        if (!seen_.insert(name).second) return fail(JsonFault::RepeatedMember);
        member_ = slot(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return fail(object_closed_ ? JsonFault::TextAfterObject : JsonFault::NotJson);
    }

    MemberReading result() && {
        if (fault_) return *fault_;
        return std::move(values_);
    }

private:
    bool value(MemberKind kind, std::string* text = nullptr) {
        if (depth_ == 0) return fail(JsonFault::NotAnObject);
        if (depth_ > 1 || !member_) return true;
        MemberValue& target = values_[*member_];
        target.kind = kind;
        if (text) target.text = std::move(*text);
        member_.reset();
        return true;
    }

    // A nested object or array: the value of the member whose name came last.
    bool open() {
        if (depth_ == 1 && member_) {
            values_[*member_].kind = MemberKind::Other;
            member_.reset();
        }
        ++depth_;
        return true;
    }

    bool close() {
        if (--depth_ == 0) object_closed_ = true;
        return true;
    }

    std::optional<std::size_t> slot(const std::string& name) const {
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == name) return i;
        return std::nullopt;
    }

    bool fail(JsonFault fault) {
        if (!fault_) fault_ = fault;
        return false;
    }

    std::span<const std::string_view> names_;
    std::vector<MemberValue> values_;
    std::size_t depth_ = 0;
    bool object_closed_ = false;
    std::set<std::string> seen_;
    std::optional<std::size_t> member_;
    std::optional<JsonFault> fault_;
};

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

MemberReading read_object_members(std::string_view json, std::span<const std::string_view> names) {
    // The parser would skip a leading byte order mark and stop at a NUL as if
    // the input ended there, taking whatever follows for nothing; JSON allows
    // neither outside a string's escapes.
    if (json.starts_with(byte_order_mark) || json.find('\0') != std::string_view::npos) return JsonFault::NotJson;
    MemberEvents events(names);
    json::sax_parse(json.begin(), json.end(), &events, json::input_format_t::json, /*strict=*/true,
                    /*ignore_comments=*/false);
    return std::move(events).result();
}

}  // namespace quillora
