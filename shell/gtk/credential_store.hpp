#pragma once

// User names and passwords kept in the desktop's secret service, under
// schemas named after the program. Never anywhere else.

#include <optional>
#include <string>

#include "quillora/shell/authentication.hpp"
#include "quillora/shell/result.hpp"

namespace quillora::shell::gtk {

class CredentialStore {
public:
    explicit CredentialStore(const std::string& application_id);

    // Each call blocks on the session bus: call from a worker, never the main thread.
    // Whether a secret service runs now; never starts one.
    bool service_running() const;
    std::optional<Credential> lookup(const Asker& asker) const;
    // Replaces whatever was kept for the asker; label: what the desktop's keyring manager lists.
    Result<void> store(const Asker& asker, const Credential& credential, const std::string& label) const;
    void forget(const Asker& asker) const;

private:
    std::string proxy_schema_;
    std::string site_schema_;
};

}  // namespace quillora::shell::gtk
