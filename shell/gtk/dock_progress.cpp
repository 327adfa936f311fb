#include "dock_progress.hpp"

#include <algorithm>
#include <cmath>

#include "quillora/shell/failure_log.hpp"

namespace quillora::shell::gtk {
namespace {

constexpr const char* launcher_entry_interface = "com.canonical.Unity.LauncherEntry";

// "br.com.quillora.desktop" -> "/br/com/quillora/desktop"
std::string object_path_of(const std::string& application_id) {
    std::string path = "/" + application_id;
    std::replace(path.begin(), path.end(), '.', '/');
    std::replace(path.begin(), path.end(), '-', '_');
    return path;
}

}  // namespace

DockProgress::DockProgress(GDBusConnection* connection, const std::string& application_id)
    : connection_(GObjectPtr<GDBusConnection>::retain(connection)),
      object_path_(object_path_of(application_id)),
      // Docks match the entry to the icon by its desktop file.
      application_uri_("application://" + application_id + ".desktop") {
    if (!g_variant_is_object_path(object_path_.c_str())) connection_ = {};
}

// Docks would otherwise keep the last progress until they notice we have gone.
DockProgress::~DockProgress() { show(std::nullopt); }

void DockProgress::show(const std::optional<DownloadActivity>& activity) {
    Shown shown;
    if (activity) {
        shown.count = static_cast<std::int64_t>(activity->count);
        if (activity->fraction)
            shown.progress_per_mille = static_cast<int>(std::lround(std::clamp(*activity->fraction, 0.0, 1.0) * 1000));
    }
    if (shown == shown_) return;
    shown_ = shown;
    send(shown);
}

void DockProgress::send(const Shown& shown) {
    if (!connection_) return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "progress",
                          g_variant_new_double(shown.progress_per_mille.value_or(0) / 1000.0));
    g_variant_builder_add(&properties, "{sv}", "progress-visible",
                          g_variant_new_boolean(shown.progress_per_mille.has_value()));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(shown.count));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(shown.count > 0));
    GErrorPtr error;
    if (!g_dbus_connection_emit_signal(connection_.get(), nullptr, object_path_.c_str(), launcher_entry_interface,
                                       "Update", g_variant_new("(sa{sv})", application_uri_.c_str(), &properties),
                                       error.out())) {
        // A bus that has gone stays gone: said once, not at every update.
        log_failure("the download progress does not reach the dock", error.message());
        connection_ = {};
    }
}

}  // namespace quillora::shell::gtk
