#include "permission_requests.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "page_script.hpp"
#include "window_host.hpp"

namespace quillora::shell::gtk {
namespace {

// Where the frame checks run: a world of their own, whose view of the
// page's objects the page cannot change.
constexpr const char* check_world = "quillora-permissions";
constexpr const char* frames_channel = "quilloraFrames";

// The engine tells no request's frame. For a feature it gates by the frame's
// allow attribute, a frame of another site can ask only where the page's
// frame element names the feature: this finds such a frame, looking into the
// page's own frames too. One it cannot see into (another site, an opaque
// origin) counts.
constexpr const char* delegated_frame_check = R"JS(
(function (feature) {
  function names(frame) {
    return (frame.getAttribute('allow') || '').split(';').some(function (rule) {
      return rule.trim().split(/\s+/)[0] === feature;
    });
  }
  function holds(doc) {
    var frames = doc.querySelectorAll('iframe, frame');
    for (var i = 0; i < frames.length; i++) {
      var inner = null;
      try { inner = frames[i].contentDocument; } catch (e) { inner = null; }
      if (inner ? holds(inner) : names(frames[i])) return true;
    }
    return false;
  }
  return holds(document);
})(FEATURE)
)JS";

// Every frame but the top one says which origin it holds, and when it goes.
// A check at the request cannot run for the clipboard: the engine holds the
// page until the answer.
constexpr const char* frame_report_script = R"JS(
(function () {
  if (window === window.top) return;
  var channel = window.webkit.messageHandlers.quilloraFrames;
  var origin = String(location.origin);
  channel.postMessage('+' + origin);
  // The page can fire events of these names itself; only the engine's count.
  addEventListener('pagehide', function (event) { if (event.isTrusted) channel.postMessage('-' + origin); });
  addEventListener('pageshow', function (event) {
    if (event.isTrusted && event.persisted) channel.postMessage('+' + origin);
  });
})();
)JS";

std::optional<SiteOrigin> origin_of(WebKitSecurityOrigin* origin) {
    if (!origin) return std::nullopt;
    const char* scheme = webkit_security_origin_get_protocol(origin);
    const char* host = webkit_security_origin_get_host(origin);
    if (!scheme || !host || !*host) return std::nullopt;
    SiteOrigin site{scheme, host, webkit_security_origin_get_port(origin)};
    if (site.scheme == "https" && site.port == 443) site.port = 0;
    if (site.scheme == "http" && site.port == 80) site.port = 0;
    return site;
}

std::optional<SiteOrigin> page_origin(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri) return std::nullopt;
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    auto site = origin_of(origin);
    if (origin) webkit_security_origin_unref(origin);
    return site;
}

PermissionKind kind_of(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notifications;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Geolocation;
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::ClipboardRead;
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return PermissionKind::PointerLock;
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionKind::DeviceInfo;
    if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return PermissionKind::MediaKeys;
    if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) return PermissionKind::WebsiteDataAccess;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        if (webkit_user_media_permission_is_for_display_device(media)) return PermissionKind::ScreenSharing;
        const bool audio = webkit_user_media_permission_is_for_audio_device(media);
        const bool video = webkit_user_media_permission_is_for_video_device(media);
        if (audio && video) return PermissionKind::CameraAndMicrophone;
        if (video) return PermissionKind::Camera;
        if (audio) return PermissionKind::Microphone;
    }
    return PermissionKind::Other;
}

// How a frame of another site could be behind a request of this kind.
enum class FrameCheck {
    None,       // the engine refuses it in such a frame itself, or the kind is refused anyway
    Delegated,  // gated by the frame's allow attribute: these features
    AnyFrame,   // any frame of another site in the page
};

struct FrameRule {
    FrameCheck check;
    std::vector<const char*> features;
};

FrameRule frame_rule(PermissionKind kind) {
    switch (kind) {
        case PermissionKind::Camera: return {FrameCheck::Delegated, {"camera"}};
        case PermissionKind::Microphone: return {FrameCheck::Delegated, {"microphone"}};
        case PermissionKind::CameraAndMicrophone: return {FrameCheck::Delegated, {"camera", "microphone"}};
        case PermissionKind::Geolocation: return {FrameCheck::Delegated, {"geolocation"}};
        case PermissionKind::ScreenSharing: return {FrameCheck::Delegated, {"display-capture"}};
        case PermissionKind::ClipboardRead: return {FrameCheck::AnyFrame, {}};
        default: return {FrameCheck::None, {}};
    }
}

PermissionKind kind_named(const char* name) {
    const std::string_view n = name ? name : "";
    if (n == "notifications") return PermissionKind::Notifications;
    if (n == "camera") return PermissionKind::Camera;
    if (n == "microphone") return PermissionKind::Microphone;
    if (n == "geolocation") return PermissionKind::Geolocation;
    if (n == "clipboard-read") return PermissionKind::ClipboardRead;
    if (n == "display-capture") return PermissionKind::ScreenSharing;
    return PermissionKind::Other;
}

WebKitPermissionState engine_state(PermissionState state) {
    switch (state) {
        case PermissionState::Granted: return WEBKIT_PERMISSION_STATE_GRANTED;
        case PermissionState::Prompt: return WEBKIT_PERMISSION_STATE_PROMPT;
        case PermissionState::Denied: break;
    }
    return WEBKIT_PERMISSION_STATE_DENIED;
}

// A request on its way to the program's hook, once the frame check is back.
struct PendingRequest {
    std::weak_ptr<PermissionRequests*> part;
    GObjectPtr<WebKitPermissionRequest> request;
    PermissionRequest facts;
    std::function<void(PendingRequest&)> checked;
};

void on_frame_check(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingRequest> pending(static_cast<PendingRequest*>(data));
    GErrorPtr error;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out());
    // A check that could not run finds a frame: the safe side.
    pending->facts.other_site_frame = !value || !jsc_value_is_boolean(value) || jsc_value_to_boolean(value);
    if (value) g_object_unref(value);
    pending->checked(*pending);
}

gboolean on_query_permission_state(const WindowView& window, WebKitPermissionStateQuery* query) {
    const auto& hooks = window.window_spec.permissions;
    PermissionState state = PermissionState::Denied;
    if (hooks) {
        // A query names its own frame's origin: a frame of another site asks for itself.
        const PermissionRequest facts{kind_named(webkit_permission_state_query_get_name(query)),
                                      origin_of(webkit_permission_state_query_get_security_origin(query)), false};
        state = hooks.state(facts);
    }
    webkit_permission_state_query_finish(query, engine_state(state));
    return TRUE;
}

GList* engine_origins(const std::vector<SiteOrigin>& origins) {
    GList* list = nullptr;
    for (const auto& origin : origins)
        list =
            g_list_prepend(list, webkit_security_origin_new(origin.scheme.c_str(), origin.host.c_str(), origin.port));
    return list;
}

constexpr const char* forget_action = "quillora-forget-permissions";

void disable_engine_feature(WebKitSettings* settings, const char* identifier) {
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0)
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    webkit_feature_list_unref(features);
}

}  // namespace

std::unique_ptr<PermissionRequests> PermissionRequests::attach(WindowView& window) {
    std::unique_ptr<PermissionRequests> part(new PermissionRequests(window));
    auto& c = part->connections_;
    PermissionRequests* self = part.get();
    // The engine's own default lets pointer lock through.
    c.connect<gboolean(WebKitWebView*, WebKitPermissionRequest*)>(
        window.web_view, "permission-request",
        [self](WebKitWebView*, WebKitPermissionRequest* request) { return self->request(request); });
    c.connect<gboolean(WebKitWebView*, WebKitPermissionStateQuery*)>(
        window.web_view, "query-permission-state", [&window](WebKitWebView*, WebKitPermissionStateQuery* query) {
            return on_query_permission_state(window, query);
        });
    if (window.window_spec.permissions) {
        part->follow_frames();
        WebKitSettings* settings = webkit_web_view_get_settings(window.web_view);
        webkit_settings_set_enable_media_stream(settings, TRUE);
        webkit_settings_set_enable_webrtc(settings, TRUE);
        part->attach_forget_item();
    } else {
        // A notification request from a top-level document of an opaque origin
        // (a print window's) aborts the engine's UI process before any handler
        // hears of it; without the interface such a document cannot ask.
        disable_engine_feature(webkit_web_view_get_settings(window.web_view), "Notifications");
    }
    return part;
}

gboolean PermissionRequests::request(WebKitPermissionRequest* request) {
    const auto& hooks = window_.window_spec.permissions;
    PermissionRequest facts{kind_of(request), page_origin(window_.web_view), false};
    if (!hooks) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    auto held = GObjectPtr<WebKitPermissionRequest>::retain(request);
    const auto rule = frame_rule(facts.kind);
    switch (rule.check) {
        case FrameCheck::None: break;
        case FrameCheck::AnyFrame: facts.other_site_frame = holds_other_site_frame(facts.origin); break;
        case FrameCheck::Delegated: {
            std::string script;
            for (const char* feature : rule.features) {
                std::string one = delegated_frame_check;
                one.replace(one.rfind("FEATURE"), 7, std::string("'") + feature + "'");
                script += (script.empty() ? "" : " || ") + one;
            }
            // The window may have gone by the time the check is back: the request is refused then.
            auto* pending = new PendingRequest{self_, std::move(held), std::move(facts), [](PendingRequest& checked) {
                                                   if (auto part = checked.part.lock())
                                                       (*part)->hand_to_hook(std::move(checked.request), checked.facts);
                                                   else
                                                       webkit_permission_request_deny(checked.request.get());
                                               }};
            webkit_web_view_evaluate_javascript(window_.web_view, script.c_str(), -1, check_world, nullptr, nullptr,
                                                on_frame_check, pending);
            return TRUE;
        }
    }
    hand_to_hook(std::move(held), facts);
    return TRUE;
}

void PermissionRequests::hand_to_hook(GObjectPtr<WebKitPermissionRequest> request, const PermissionRequest& facts) {
    const bool notifications = facts.kind == PermissionKind::Notifications;
    // The answer may come after the window has gone; the request is held till then.
    window_.window_spec.permissions.request(
        facts, [host = window_.host, request = std::move(request), notifications](PermissionAnswer answer) {
            if (answer == PermissionAnswer::Grant)
                webkit_permission_request_allow(request.get());
            else
                webkit_permission_request_deny(request.get());
            if (notifications) host->notification_permissions_changed();
        });
}

bool PermissionRequests::holds_other_site_frame(const std::optional<SiteOrigin>& page) const {
    if (!page) return !frame_origins_.empty();
    WebKitSecurityOrigin* engine = webkit_security_origin_new(page->scheme.c_str(), page->host.c_str(), page->port);
    gchar* own = webkit_security_origin_to_string(engine);
    webkit_security_origin_unref(engine);
    const std::string page_text = own ? own : "";
    g_free(own);
    return std::any_of(frame_origins_.begin(), frame_origins_.end(),
                       [&](const std::string& origin) { return origin != page_text; });
}

void PermissionRequests::follow_frames() {
    auto& c = connections_;
    add_page_script(window_.web_view, c, check_world, frames_channel, frame_report_script, [this](JSCValue* value) {
        const std::string report = jsc_string(value);
        if (report.empty()) return;
        const std::string origin = report.substr(1);
        if (report[0] == '+') {
            frame_origins_.insert(origin);
        } else if (report[0] == '-') {
            if (auto it = frame_origins_.find(origin); it != frame_origins_.end()) frame_origins_.erase(it);
        }
    });
    // A new page starts with no frames; the old page's goodbyes may come after.
    c.connect<void(WebKitWebView*, WebKitLoadEvent)>(window_.web_view, "load-changed",
                                                     [this](WebKitWebView*, WebKitLoadEvent event) {
                                                         if (event == WEBKIT_LOAD_COMMITTED) frame_origins_.clear();
                                                     });
}

// Forgets the page's answers and loads it in a fresh renderer: the one that
// showed it keeps the notification answer it was started with.
void PermissionRequests::forget_answers() {
    const auto& hooks = window_.window_spec.permissions;
    const auto origin = page_origin(window_.web_view);
    const char* uri = webkit_web_view_get_uri(window_.web_view);
    if (!origin || !uri || !hooks.forget) return;
    const std::string address = uri;
    hooks.forget(*origin);
    window_.host->notification_permissions_changed();
    webkit_web_view_terminate_web_process(window_.web_view);
    webkit_web_view_load_uri(window_.web_view, address.c_str());
}

void PermissionRequests::attach_forget_item() {
    auto action = GObjectPtr<GSimpleAction>::adopt(g_simple_action_new(forget_action, nullptr));
    auto& c = connections_;
    c.connect<void(GSimpleAction*, GVariant*)>(action.get(), "activate",
                                               [this](GSimpleAction*, GVariant*) { forget_answers(); });
    // The connections hold the action for as long as the window is there.
    c.connect<gboolean(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*)>(
        window_.web_view, "context-menu",
        [this, forget = G_ACTION(action.get())](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                                WebKitHitTestResult*) {
            const auto& hooks = window_.window_spec.permissions;
            const auto origin = page_origin(window_.web_view);
            if (!hooks.has_answers || !origin || !hooks.has_answers(*origin)) return FALSE;
            webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
            webkit_context_menu_append(
                menu, webkit_context_menu_item_new_from_gaction(forget, hooks.forget_label.c_str(), nullptr));
            return FALSE;
        });
}

void tell_notification_permissions(WebKitWebContext* context,
                                   const std::function<NotificationPermissions(const AppHandle&)>& source,
                                   const AppHandle& handle) {
    if (!source || !context) return;
    const auto permissions = source(handle);
    GList* allowed = engine_origins(permissions.allowed);
    GList* denied = engine_origins(permissions.denied);
    webkit_web_context_initialize_notification_permissions(context, allowed, denied);
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

}  // namespace quillora::shell::gtk
