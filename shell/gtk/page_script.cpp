#include "page_script.hpp"

#include <utility>

namespace quillora::shell::gtk {

bool add_page_script(WebKitWebView* view, SignalConnections& connections, const char* world, const char* handler,
                     const char* script, std::function<void(JSCValue*)> on_message) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    connections.connect<void(WebKitUserContentManager*, WebKitJavascriptResult*)>(
        content, (std::string("script-message-received::") + handler).c_str(),
        [on_message = std::move(on_message)](WebKitUserContentManager*, WebKitJavascriptResult* result) {
            if (JSCValue* value = webkit_javascript_result_get_js_value(result)) on_message(value);
        });
    if (!webkit_user_content_manager_register_script_message_handler_in_world(content, handler, world)) return false;
    WebKitUserScript* user_script =
        webkit_user_script_new_for_world(script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
    return true;
}

std::string jsc_string(JSCValue* value) {
    if (!value || !jsc_value_is_string(value)) return {};
    gchar* chars = jsc_value_to_string(value);
    std::string text = chars ? chars : "";
    g_free(chars);
    return text;
}

}  // namespace quillora::shell::gtk
