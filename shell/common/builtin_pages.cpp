#include "quillora/shell/builtin_pages.hpp"
#include "quillora/shell/window_document.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace quillora::shell {
namespace {

std::optional<std::string> decompress(std::span<const std::uint8_t> compressed) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;

    std::string out;
    const std::uint8_t* next_in = compressed.data();
    std::size_t available_in = compressed.size();
    std::uint8_t buffer[16384];
    for (;;) {
        std::uint8_t* next_out = buffer;
        std::size_t available_out = sizeof buffer;
        const auto status =
            BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
        if (status == BROTLI_DECODER_RESULT_SUCCESS) return out;
        if (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        return std::nullopt;  // an error, or input that ends too soon
    }
}

}  // namespace

std::string builtin_pages_origin() { return std::string(builtin_pages_scheme) + "://" + builtin_pages_host; }

std::string builtin_page_address(std::string_view path) { return builtin_pages_origin() + std::string(path); }

std::optional<ServedFile> serve_builtin_page(std::span<const EmbeddedFile> files, std::string_view path) {
    const auto it = std::find_if(files.begin(), files.end(), [&](const EmbeddedFile& f) { return f.path == path; });
    if (it == files.end()) return std::nullopt;
    auto body = decompress(it->brotli);
    if (!body) return std::nullopt;
    return ServedFile{std::string(it->content_type), std::move(*body)};
}

std::string window_document_address(std::string_view label) {
    std::string address(builtin_pages_scheme);
    address += "://";
    address += label;
    address += window_document_path;
    return address;
}

}  // namespace quillora::shell
