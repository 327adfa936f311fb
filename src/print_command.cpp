#include "print_command.hpp"

#include <atomic>
#include <optional>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "navigation_policy.hpp"
#include "quillora/shell/window_document.hpp"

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

// Parses the arguments and notes a member named twice in one object: pages'
// script never sends one, and which of the two counts would be a guess.
nlohmann::json parse_arguments(std::string_view json, bool& duplicate) {
    std::vector<std::set<std::string>> open_objects;
    const auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using event_t = nlohmann::json::parse_event_t;
        if (event == event_t::object_start) open_objects.emplace_back();
        if (event == event_t::object_end && !open_objects.empty()) open_objects.pop_back();
        if (event == event_t::key && !open_objects.empty() &&
            !open_objects.back().insert(parsed.get<std::string>()).second)
            duplicate = true;
        return true;
    };
    return nlohmann::json::parse(json, watch, false);
}

shell::Result<std::string> string_argument(nlohmann::json& arguments, const char* name) {
    const auto member = arguments.find(name);
    if (member == arguments.end() || !member->is_string())
        return shell::Error{"comando imprimir: o argumento " + std::string(name) +
                            " é obrigatório e deve ser um texto"};
    return std::move(member->get_ref<std::string&>());
}

}  // namespace

shell::Result<PrintArguments> decode_print_arguments(std::string_view json) {
    bool duplicate = false;
    auto arguments = may_hold_surrogate_escape(json) ? parse_arguments(replace_lone_surrogate_escapes(json), duplicate)
                                                     : parse_arguments(json, duplicate);
    if (arguments.is_discarded() || !arguments.is_object())
        return shell::Error{"comando imprimir: os argumentos devem ser um objeto JSON"};
    if (duplicate) return shell::Error{"comando imprimir: argumento repetido"};

    auto html = string_argument(arguments, "html");
    if (!html) return html.error();
    auto nome = string_argument(arguments, "nome");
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
