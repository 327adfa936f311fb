// The program's entry. A second start only has to find the running instance and
// hand over; loading the toolkit and the engine for that would be most of its
// time, so they live in a module that is loaded only when this process is to
// become the program. Nothing here may pull in GTK or WebKit.

#include <dlfcn.h>
#include <gio/gio.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char* application_id = QUILLORA_APPLICATION_ID;
constexpr const char* entry_symbol = "quillora_window_main";

bool name_has_owner(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", application_id), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// What GTK's own remote instance sends besides the working directory: the
// launch's startup-notification identifiers, so that the desktop ends its
// busy cursor when the running window comes forward.
void add_launch_data(GApplication*, GVariantBuilder* builder) {
    if (const char* id = g_getenv("DESKTOP_STARTUP_ID"); id && *id)
        g_variant_builder_add(builder, "{sv}", "desktop-startup-id", g_variant_new_string(id));
    if (const char* token = g_getenv("XDG_ACTIVATION_TOKEN"); token && *token)
        g_variant_builder_add(builder, "{sv}", "activation-token", g_variant_new_string(token));
}

GType hand_over_type() {
    static GType type = 0;
    if (!type) {
        GTypeQuery query;
        g_type_query(G_TYPE_APPLICATION, &query);
        type = g_type_register_static_simple(
            G_TYPE_APPLICATION, "QuilloraHandOver", query.class_size,
            +[](gpointer klass, gpointer) { G_APPLICATION_CLASS(klass)->add_platform_data = add_launch_data; },
            query.instance_size, nullptr, GTypeFlags{});
    }
    return type;
}

// The running instance's exit status for our command line, or nothing when
// there is none to hand over to and this process is to be the program.
std::optional<int> hand_over_to_running_instance() {
    // Held for the life of the process: the program uses this same connection.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus || !name_has_owner(bus)) return std::nullopt;
    // A launcher never claims the name, so a race with a starting or ending
    // instance cannot leave this process holding it.
    const auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_IS_LAUNCHER);
    GApplication* application =
        G_APPLICATION(g_object_new(hand_over_type(), "application-id", application_id, "flags", flags, nullptr));
    char program[] = "quillora";
    char* argv[] = {program, nullptr};
    const int status = g_application_run(application, 1, argv);
    g_object_unref(application);
    // The instance ended while we called: start in its place.
    if (status != 0 && !name_has_owner(bus)) return std::nullopt;
    return status;
}

std::string folder_of_this_program() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string text(path, static_cast<std::size_t>(length));
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

[[noreturn]] void fail(const char* description) {
    std::fprintf(stderr, "erro ao abrir o Quillora: %s\n", description);
    std::_Exit(1);
}

// Beside this program in a build tree; where it is installed, in the
// program's own library folder.
void* load_window_module() {
    const std::string folder = folder_of_this_program();
    for (const char* place : {"/" QUILLORA_MODULE_FILE, "/" QUILLORA_INSTALLED_MODULE}) {
        const std::string path = folder + place;
        if (::access(path.c_str(), F_OK) != 0) continue;
        if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
        fail(::dlerror());
    }
    fail((QUILLORA_MODULE_FILE " is in neither " + folder + " nor " + folder + "/" QUILLORA_INSTALLED_MODULE).c_str());
}

}  // namespace

int main() {
    if (const auto status = hand_over_to_running_instance()) return *status;
    void* module = load_window_module();
    auto* entry = reinterpret_cast<void (*)()>(::dlsym(module, entry_symbol));
    if (!entry) fail(::dlerror());
    entry();
    std::_Exit(0);
}
