// The release manifest comes from the network: any body must read as a
// manifest or as one fault, and a manifest must agree with a plain JSON reader.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "fuzz_check.hpp"
#include "update_manifest.hpp"

using quillora::fuzz::require;

namespace {

void agrees_with_dom_reader(std::string_view body, const quillora::UpdateManifest& manifest) {
    const auto document = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    require(document.is_object(), "an accepted manifest is one JSON object");
    const auto versao = document.find("versao");
    require(versao != document.end() && versao->is_string(), "an accepted manifest has a string versao");
    require(versao->get<std::string>() == manifest.versao, "versao is read exactly as sent");
    const auto optional = [&](const char* name, const std::optional<std::string>& read) {
        const auto member = document.find(name);
        if (member == document.end() || member->is_null()) {
            require(!read, "an absent or null member reads as absent");
            return;
        }
        require(member->is_string() && read && *read == member->get<std::string>(),
                "an optional member is read exactly as sent");
    };
    optional("windows", manifest.windows);
    optional("mac", manifest.mac);
    optional("notas", manifest.notas);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto reading = quillora::read_update_manifest(body);
    if (const auto* manifest = std::get_if<quillora::UpdateManifest>(&reading)) agrees_with_dom_reader(body, *manifest);
    return 0;
}
