#include "spell_checking.hpp"

#include <memory>
#include <vector>

#include "backend.hpp"

namespace quillora::shell::gtk {
namespace {

constexpr const char* loaded_key = "quillora-spelling-loaded";

// Once per context: the engine keeps the dictionaries for all its views.
void load_dictionaries(WebWindow& window) {
    WebKitWebContext* context = webkit_web_view_get_context(window.web_view);
    const auto& languages = window.backend->settings().configuration.spelling_languages;
    if (languages.empty() || g_object_get_data(G_OBJECT(context), loaded_key)) return;
    g_object_set_data(G_OBJECT(context), loaded_key, GINT_TO_POINTER(1));
    std::vector<const gchar*> names;
    for (const auto& language : languages) names.push_back(language.c_str());
    names.push_back(nullptr);
    // Languages without a dictionary on this computer are skipped by the engine.
    webkit_web_context_set_spell_checking_languages(context, names.data());
}

}  // namespace

void enable_spell_checking(WebKitWebContext* context) { webkit_web_context_set_spell_checking_enabled(context, TRUE); }

void attach_spell_checking(WebWindow& window) {
    auto over_editable = std::make_shared<bool>(false);
    // Ahead of the view's own handlers, so the dictionaries are there before
    // the key or the click reaches the page.
    window.connections.connect<gboolean(GtkWidget*, GdkEventKey*)>(
        window.window, "key-press-event", [&window](GtkWidget*, GdkEventKey* event) {
            if (!event->is_modifier) load_dictionaries(window);
            return FALSE;
        });
    window.connections.connect<void(WebKitWebView*, WebKitHitTestResult*, guint)>(
        window.web_view, "mouse-target-changed", [over_editable](WebKitWebView*, WebKitHitTestResult* hit, guint) {
            *over_editable = webkit_hit_test_result_context_is_editable(hit) != FALSE;
        });
    window.connections.connect<gboolean(GtkWidget*, GdkEventButton*)>(
        window.web_view, "button-press-event", [&window, over_editable](GtkWidget*, GdkEventButton*) {
            if (*over_editable) load_dictionaries(window);
            return FALSE;
        });
}

}  // namespace quillora::shell::gtk
