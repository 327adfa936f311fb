#include "quillora/shell/response_routes.hpp"

namespace quillora::shell {
namespace {

// A body that is the file itself: 2xx but "no content" and "reset content",
// which leave the page as it is; or a body that did not come over HTTP. An
// error answer's body is an error page, never the file asked for.
bool carries_a_file(int status) {
    return status == 0 || (status >= 200 && status < 300 && status != 204 && status != 205);
}

}  // namespace

ResponseRoute route_response(const ResponseFacts& response) {
    // Frames inside a page and windows without a download hook keep the engine's own answer.
    if (!response.top_frame_document || !response.window_saves_downloads || response.viewable)
        return ResponseRoute::AsTheEngineDecides;
    return carries_a_file(response.http_status) ? ResponseRoute::SaveAsDownload : ResponseRoute::AsTheEngineDecides;
}

}  // namespace quillora::shell
