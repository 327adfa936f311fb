#include "print_command.hpp"

#include <array>
#include <atomic>
#include <optional>
#include <variant>
#include <vector>

#include "json_members.hpp"
#include "navigation_policy.hpp"
#include "quillora/shell/window_document.hpp"
#include "quillora/shell/unicode_text.hpp"
#include "unresponsive_page.hpp"

namespace quillora {
namespace {

constexpr std::string_view pdf_ending = ".pdf";

std::atomic<std::uint32_t> print_window_counter{0};

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The code unit of the \uXXXX escape at text[at], if there is one.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    for (std::size_t i = at + 2; i < at + 6; ++i)
        if (!is_hex(text[i])) return std::nullopt;
    return static_cast<unsigned>(std::stoul(std::string(text.substr(at + 2, 4)), nullptr, 16));
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Spares a large document the copy below when it has no surrogate at all.
bool may_hold_surrogate_escape(std::string_view json) {
    for (auto at = json.find("\\u"); at != std::string_view::npos; at = json.find("\\u", at + 2))
        if (at + 2 < json.size() && (json[at + 2] == 'd' || json[at + 2] == 'D')) return true;
    return false;
}

// JSON.stringify writes a lone surrogate as a \uD8xx escape, which no UTF-8
// reader accepts. Only escapes inside strings are touched.
std::string replace_lone_surrogate_escapes(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    bool in_string = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (!in_string) {
            if (c == '"') in_string = true;
            out += c;
            continue;
        }
        if (c == '"') {
            in_string = false;
            out += c;
            continue;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        const auto unit = escaped_unit(json, i);
        if (!unit) {  // any other escape: copy it whole so "\\u..." stays literal
            out += c;
            if (i + 1 < json.size()) out += json[++i];
            continue;
        }
        if (is_high_surrogate(*unit)) {
            const auto next = escaped_unit(json, i + 6);
            if (next && is_low_surrogate(*next)) {
                out.append(json.substr(i, 12));
                i += 11;
                continue;
            }
        }
        if (is_high_surrogate(*unit) || is_low_surrogate(*unit))
            out += "\\ufffd";
        else
            out.append(json.substr(i, 6));
        i += 5;
    }
    return out;
}

// The string whose opening quote ends at json[at], appended to out, and at
// moved past its closing quote. False when it holds anything the full
// reader must judge: a control character, broken UTF-8, a surrogate escape,
// an escape JSON does not have, no end.
bool read_plain_string(std::string_view json, std::size_t& at, std::string& out) {
    std::size_t run = at;
    for (std::size_t i = at; i < json.size();) {
        const auto c = static_cast<unsigned char>(json[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const auto character = shell::first_code_point(json.substr(i));
            if (!character) return false;
            i += character->length;
            continue;
        }
        out.append(json, run, i - run);
        if (c == '"') {
            at = i + 1;
            return true;
        }
        if (c != '\\' || i + 1 >= json.size()) return false;
        const char kind = json[i + 1];
        constexpr std::string_view kinds = "\"\\/bfnrt";
        constexpr std::string_view meanings = "\"\\/\b\f\n\r\t";
        if (const auto k = kinds.find(kind); k != std::string_view::npos) {
            out += meanings[k];
            i += 2;
        } else {
            const auto unit = escaped_unit(json, i);
            if (!unit || is_high_surrogate(*unit) || is_low_surrogate(*unit)) return false;
            shell::append_utf8(out, *unit);
            i += 6;
        }
        run = i;
    }
    return false;
}

// What JSON.stringify makes of {html, nome}, in either order, read at about
// the speed of a copy. Anything else, or anything in the strings it is not
// sure of, is left to the full reader: none then.
std::optional<PrintArguments> read_plain_arguments(std::string_view json) {
    constexpr std::string_view html_member = R"("html":")";
    constexpr std::string_view nome_member = R"("nome":")";
    static_assert(html_member.size() == nome_member.size());
    PrintArguments arguments;
    bool html = false;
    bool nome = false;
    std::size_t at = 0;
    for (const char opening : {'{', ','}) {
        if (at >= json.size() || json[at] != opening) return std::nullopt;
        ++at;
        std::string* into = nullptr;
        if (!html && json.substr(at, html_member.size()) == html_member) {
            html = true;
            into = &arguments.html;
            // The document is nearly all of the call.
            into->reserve(json.size() - at);
        } else if (!nome && json.substr(at, nome_member.size()) == nome_member) {
            nome = true;
            into = &arguments.nome;
        } else {
            return std::nullopt;
        }
        at += html_member.size();
        if (!read_plain_string(json, at, *into)) return std::nullopt;
    }
    if (json.substr(at) != "}") return std::nullopt;
    return arguments;
}

constexpr std::array<std::string_view, 2> argument_names = {"html", "nome"};

shell::Result<std::string> string_argument(MemberValue& member, const char* name) {
    if (member.kind != MemberKind::String)
        return shell::Error{"comando imprimir: o argumento " + std::string(name) +
                            " é obrigatório e deve ser um texto"};
    return std::move(member.text);
}

}  // namespace

shell::Result<PrintArguments> decode_print_arguments(std::string_view json) {
    if (auto plain = read_plain_arguments(json)) return std::move(*plain);
    auto reading = may_hold_surrogate_escape(json)
                       ? read_object_members(replace_lone_surrogate_escapes(json), argument_names)
                       : read_object_members(json, argument_names);
    if (const auto* fault = std::get_if<JsonFault>(&reading)) {
        if (*fault == JsonFault::RepeatedMember) return shell::Error{"comando imprimir: argumento repetido"};
        return shell::Error{"comando imprimir: os argumentos devem ser um objeto JSON"};
    }
    auto& members = std::get<std::vector<MemberValue>>(reading);
    auto html = string_argument(members[0], "html");
    if (!html) return html.error();
    auto nome = string_argument(members[1], "nome");
    if (!nome) return nome.error();
    return PrintArguments{std::move(html).value(), std::move(nome).value()};
}

std::string print_window_title(std::string_view nome) {
    while (nome.ends_with(pdf_ending)) nome.remove_suffix(pdf_ending.size());
    return nome.empty() ? std::string("Imprimir") : std::string(nome);
}

std::string print_window_label(std::uint32_t number) { return "impressao-" + std::to_string(number); }

std::uint32_t take_print_window_number() { return print_window_counter.fetch_add(1, std::memory_order_relaxed); }

shell::WindowSpec print_window_spec(PrintArguments arguments, std::uint32_t number, const shell::AppHandle& app) {
    shell::WindowSpec window_spec;
    window_spec.label = print_window_label(number);
    window_spec.address = shell::window_document_address(window_spec.label);
    window_spec.restart_address = window_spec.address;
    window_spec.document = std::move(arguments.html);
    window_spec.title = print_window_title(arguments.nome);
    window_spec.inner_size = {860, 1000};
    window_spec.browser_keys = shell::BrowserKeys::Document;
    window_spec.navigation = make_navigation_hook(app);
    window_spec.unresponsive_page = unresponsive_page_question();
    // Every finished load, a reload included, brings the dialog up again.
    window_spec.page_loaded = [app, label = window_spec.label] {
        if (const auto window = app.find_window(label)) (void)window->print();
    };
    return window_spec;
}

bool PrintWindows::has_room(const shell::AppHandle& app) {
    std::erase_if(open_, [&app](const std::string& label) { return !app.find_window(label); });
    return open_.size() < print_window_limit;
}

void PrintWindows::opened(std::string label) { open_.push_back(std::move(label)); }

shell::BridgeReply run_print_command(std::string_view json, const shell::AppHandle& app, PrintWindows& windows) {
    auto arguments = decode_print_arguments(json);
    if (!arguments) return shell::BridgeReply::refusal(arguments.error().description);
    if (!windows.has_room(app)) return shell::BridgeReply::refusal(too_many_print_windows);

    const std::uint32_t number = take_print_window_number();
    auto window_spec = print_window_spec(std::move(arguments).value(), number, app);
    std::string label = window_spec.label;
    auto built = app.build_window(std::move(window_spec));
    if (!built) return shell::BridgeReply::refusal(built.error().description);
    windows.opened(std::move(label));
    return {true, "null"};
}

}  // namespace quillora
