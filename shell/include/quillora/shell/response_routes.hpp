#pragma once

// What becomes of a response the engine has been given: a page the top frame
// has no viewer for is saved as a download, as browsers do, instead of being
// dropped without a word.

namespace quillora::shell {

struct ResponseFacts {
    bool top_frame_document = false;  // the main frame's main resource
    bool viewable = false;            // the engine can show its type
    bool window_saves_downloads = false;
    int http_status = 0;  // 0: not an HTTP answer (a file, a blob)
};

enum class ResponseRoute {
    AsTheEngineDecides,  // shown; or saved when it comes as an attachment; or dropped
    SaveAsDownload,
};

ResponseRoute route_response(const ResponseFacts& response);

}  // namespace quillora::shell
