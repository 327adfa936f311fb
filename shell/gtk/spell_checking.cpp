#include "spell_checking.hpp"

#include <memory>

namespace quillora::shell::gtk {
namespace {

constexpr const char* loaded_key = "quillora-spelling-loaded";

struct PendingLoad {
    GObjectPtr<WebKitWebContext> context;
    std::vector<std::string> languages;
};

gboolean load_dictionaries(gpointer data) {
    const auto& pending = *static_cast<PendingLoad*>(data);
    std::vector<const gchar*> names;
    for (const auto& language : pending.languages) names.push_back(language.c_str());
    names.push_back(nullptr);
    // Languages without a dictionary on this computer are skipped by the engine.
    webkit_web_context_set_spell_checking_languages(pending.context.get(), names.data());
    return G_SOURCE_REMOVE;
}

bool types_text(const GdkEventKey* event) {
    if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)) return false;
    return !event->is_modifier && gdk_keyval_to_unicode(event->keyval) != 0;
}

}  // namespace

void enable_spell_checking(WebKitWebContext* context) { webkit_web_context_set_spell_checking_enabled(context, TRUE); }

std::unique_ptr<SpellChecking> SpellChecking::attach(WindowView& window, const std::vector<std::string>& languages) {
    std::unique_ptr<SpellChecking> spelling(new SpellChecking(window.web_view, languages));
    auto& c = spelling->connections_;
    SpellChecking* self = spelling.get();
    // Only text typed into the page: shortcuts, function keys and the window's
    // own fields (the find bar) never wait for the dictionaries.
    c.connect<gboolean(GtkWidget*, GdkEventKey*)>(window.web_view, "key-press-event",
                                                  [self](GtkWidget*, GdkEventKey* event) {
                                                      if (types_text(event)) self->ask_for_dictionaries();
                                                      return FALSE;
                                                  });
    c.connect<void(WebKitWebView*, WebKitHitTestResult*, guint)>(
        window.web_view, "mouse-target-changed", [self](WebKitWebView*, WebKitHitTestResult* hit, guint) {
            self->over_editable_ = webkit_hit_test_result_context_is_editable(hit) != FALSE;
        });
    c.connect<gboolean(GtkWidget*, GdkEventButton*)>(window.web_view, "button-press-event",
                                                     [self](GtkWidget*, GdkEventButton*) {
                                                         if (self->over_editable_) self->ask_for_dictionaries();
                                                         return FALSE;
                                                     });
    return spelling;
}

// Once per context: the engine keeps the dictionaries for all its views. The
// load waits until the event that asked for it has been handled: the key or
// the click reaches the page at once, and the word it begins is checked
// with the dictionaries in place.
void SpellChecking::ask_for_dictionaries() {
    WebKitWebContext* context = webkit_web_view_get_context(view_);
    if (languages_.empty() || g_object_get_data(G_OBJECT(context), loaded_key)) return;
    g_object_set_data(G_OBJECT(context), loaded_key, GINT_TO_POINTER(1));
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, load_dictionaries,
        new PendingLoad{GObjectPtr<WebKitWebContext>::retain(context), languages_},
        +[](gpointer data) { delete static_cast<PendingLoad*>(data); });
}

}  // namespace quillora::shell::gtk
