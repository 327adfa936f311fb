#include "update_manifest.hpp"

#include <set>

#include <nlohmann/json.hpp>

namespace quillora {
namespace {

using json = nlohmann::json;

// Streams the body through nlohmann-json's SAX parser: unlike its DOM parser,
// the events show a member that occurs twice, and nothing of the ignored
// members is kept.
class ManifestEvents final : public json::json_sax_t {
public:
    bool null() override { return value(Kind::Null); }
    bool boolean(bool) override { return value(Kind::Other); }
    bool number_integer(json::number_integer_t) override { return value(Kind::Other); }
    bool number_unsigned(json::number_unsigned_t) override { return value(Kind::Other); }
    bool number_float(json::number_float_t, const std::string&) override { return value(Kind::Other); }
    bool string(std::string& text) override { return value(Kind::String, &text); }
    bool binary(json::binary_t&) override { return value(Kind::Other); }

    bool start_object(std::size_t) override {
        if (depth_ == 0) return ++depth_, true;
        return open();
    }
    bool start_array(std::size_t) override { return depth_ == 0 ? fail(ManifestFault::NotAnObject) : open(); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(std::string& name) override {
        if (depth_ != 1) return true;
        if (!seen_.insert(name).second) return fail(ManifestFault::RepeatedMember);
        member_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return fail(object_closed_ ? ManifestFault::TextAfterObject : ManifestFault::NotJson);
    }

    ManifestReading result() && {
        if (fault_) return *fault_;
        if (!versao_) return ManifestFault::VersaoMissing;
        manifest_.versao = std::move(*versao_);
        return std::move(manifest_);
    }

private:
    enum class Kind { Null, String, Other };

    bool value(Kind kind, std::string* text = nullptr) {
        if (depth_ == 0) return fail(ManifestFault::NotAnObject);
        if (depth_ > 1) return true;
        std::optional<std::string>* slot = member_slot();
        if (!slot) return true;
        switch (kind) {
            case Kind::String:
                *slot = std::move(*text);
                return true;
            case Kind::Null:
                slot->reset();
                return true;
            case Kind::Other:
                break;
        }
        return fail(ManifestFault::WrongMemberType);
    }

    // A nested object or array: ignored as the value of an unknown member,
    // wrong as the value of a known one.
    bool open() {
        if (depth_ == 1 && member_slot()) return fail(ManifestFault::WrongMemberType);
        ++depth_;
        return true;
    }

    bool close() {
        if (--depth_ == 0) object_closed_ = true;
        return true;
    }

    std::optional<std::string>* member_slot() {
        if (member_ == "versao") return &versao_;
        if (member_ == "windows") return &manifest_.windows;
        if (member_ == "mac") return &manifest_.mac;
        if (member_ == "notas") return &manifest_.notas;
        return nullptr;
    }

    bool fail(ManifestFault fault) {
        if (!fault_) fault_ = fault;
        return false;
    }

    std::size_t depth_ = 0;
    bool object_closed_ = false;
    std::set<std::string> seen_;
    std::string member_;
    std::optional<std::string> versao_;
    UpdateManifest manifest_;
    std::optional<ManifestFault> fault_;
};

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

ManifestReading read_update_manifest(std::string_view body) {
    // The parser would skip a leading byte order mark and stop at a NUL as if
    // the input ended there; JSON allows neither outside a string's escapes.
    if (body.starts_with(byte_order_mark) || body.find('\0') != std::string_view::npos) return ManifestFault::NotJson;
    ManifestEvents events;
    json::sax_parse(body.begin(), body.end(), &events, json::input_format_t::json, /*strict=*/true,
                    /*ignore_comments=*/false);
    return std::move(events).result();
}

}  // namespace quillora
