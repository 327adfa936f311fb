/*
 * Keeps user names and passwords for proxies and sites in the desktop's secret service, through
 * libsecret. Items are found by host and port under a schema chosen by the kind of asker, so a
 * proxy and a site at the same address stay apart. The user name is a further attribute and the
 * password the secret itself. Nothing is cached: each operation asks the service anew and blocks
 * its thread until the answer comes.
 */
#include "credential_store.hpp"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <memory>

#include "quillora/shell/failure_log.hpp"
#include "gobject_ptr.hpp"

namespace quillora::shell::gtk {
namespace {

constexpr char secret_service_name[] = "org.freedesktop.secrets";

// The schema only points at the name's characters, so the string passed in must outlive it; a
// temporary would leave it dangling.
SecretSchema schema_named(const std::string& name) {
    SecretSchema schema{};
    schema.name = name.c_str();
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"host", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER};
    schema.attributes[2] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The entry without a name ends the attribute list.
    schema.attributes[3] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}

struct SecretValueFree {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

}  // namespace

CredentialStore::CredentialStore(const std::string& application_id)
    : proxy_schema_(application_id + ".Proxy"), site_schema_(application_id + ".Site") {}

// Asks the bus whether the name has an owner, which does not start the service as a call to it
// could. No bus, an error or no reply within 2000 ms all count as not running.
bool CredentialStore::service_running() const {
    GErrorPtr error;
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return false;
    GVariant* reply =
        g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", secret_service_name), G_VARIANT_TYPE("(b)"),
                                    G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (!reply) return false;
    gboolean running = FALSE;
    g_variant_get(reply, "(b)", &running);
    g_variant_unref(reply);
    return running;
}

std::optional<Credential> CredentialStore::lookup(const Asker& asker) const {
    const SecretSchema schema = schema_named(asker.kind == AskerKind::Proxy ? proxy_schema_ : site_schema_);
    GErrorPtr error;
    // The user name is left out of the search because it is what the caller wants to learn.
    // Unlocking may prompt the user, and the call waits for that.
    GList* found =
        secret_password_search_sync(&schema, static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK), nullptr, error.out(),
                                    "host", asker.host.c_str(), "port", static_cast<int>(asker.port), nullptr);
    if (error) log_failure("the secret service could not be searched", error.message());
    std::optional<Credential> credential;
    for (GList* item = found; item && !credential; item = item->next) {
        auto* retrievable = SECRET_RETRIEVABLE(item->data);
        GHashTable* attributes = secret_retrievable_get_attributes(retrievable);
        const char* user = attributes ? static_cast<const char*>(g_hash_table_lookup(attributes, "user")) : nullptr;
        GErrorPtr secret_error;
        std::unique_ptr<SecretValue, SecretValueFree> secret(
            secret_retrievable_retrieve_secret_sync(retrievable, nullptr, secret_error.out()));
        const char* password = secret ? secret_value_get_text(secret.get()) : nullptr;
        // Built while the table and the secret are still held, as both pointers lead into them. An
        // item lacking either part is passed over for the next.
        if (user && password) credential.emplace(user, password);
        if (attributes) g_hash_table_unref(attributes);
    }
    g_list_free_full(found, g_object_unref);
    return credential;
}

Result<void> CredentialStore::store(const Asker& asker, const Credential& credential, const std::string& label) const {
    // The service replaces an item only if all attributes match, the user included. Without this,
    // storing "anna" and later "ben" for one host and port would leave two items, and a lookup
    // could find the old one.
    forget(asker);
    const SecretSchema schema = schema_named(asker.kind == AskerKind::Proxy ? proxy_schema_ : site_schema_);
    GErrorPtr error;
    if (!secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, label.c_str(), credential.password().c_str(),
                                    nullptr, error.out(), "host", asker.host.c_str(), "port",
                                    static_cast<int>(asker.port), "user", credential.user().c_str(), nullptr))
        return Error{error.message()};
    return {};
}

// No user is given, so the match covers whichever user was stored for this host and port. Finding
// nothing to remove sets no error and is not logged.
void CredentialStore::forget(const Asker& asker) const {
    const SecretSchema schema = schema_named(asker.kind == AskerKind::Proxy ? proxy_schema_ : site_schema_);
    GErrorPtr error;
    (void)secret_password_clear_sync(&schema, nullptr, error.out(), "host", asker.host.c_str(), "port",
                                     static_cast<int>(asker.port), nullptr);
    if (error) log_failure("the secret service did not forget a user name and password", error.message());
}

}  // namespace quillora::shell::gtk
