#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "connection_loss.hpp"

using quillora::answer_load_failure;
using quillora::NavigationTables;
using quillora::shell::LoadFailure;
using quillora::shell::LoadFailureAnswer;
using quillora::shell::LoadFailureKind;
using quillora::shell::split_url;
using quillora::shell::Url;

namespace {

const NavigationTables tables{"quillora", std::nullopt, {"www.quillora.com.br", "quillora.com.br"}};

Url parsed(const char* text) {
    auto url = split_url(text);
    if (!url) ADD_FAILURE() << "does not parse: " << text;
    return url.value_or(Url{});
}

constexpr char network[] = "quillora://localhost/index.html?falha=rede";
constexpr char tls[] = "quillora://localhost/index.html?falha=certificado";

struct FailureCase {
    const char* name;
    LoadFailureKind kind;
    const char* url;
    const char* shown;  // nullptr: no entry
    std::optional<LoadFailureAnswer> expected;
};

const FailureCase failure_cases[] = {
    {"refused service page", LoadFailureKind::Network, "https://www.quillora.com.br/amostra",
     "https://www.quillora.com.br/entrar",
     LoadFailureAnswer{std::string(network) + "&endereco=https%3A%2F%2Fwww.quillora.com.br%2Famostra", false}},
    {"bare host, query and fragment escaped", LoadFailureKind::Network, "https://quillora.com.br/a?b=1&c=%22x#y",
     "https://www.quillora.com.br/amostra",
     LoadFailureAnswer{std::string(network) + "&endereco=https%3A%2F%2Fquillora.com.br%2Fa%3Fb%3D1%26c%3D%2522x%23y",
                       false}},
    {"certificate", LoadFailureKind::Tls, "https://www.quillora.com.br/amostra", "https://www.quillora.com.br/entrar",
     LoadFailureAnswer{std::string(tls) + "&endereco=https%3A%2F%2Fwww.quillora.com.br%2Famostra", false}},
    {"a retry from the state replaces it", LoadFailureKind::Network, "https://www.quillora.com.br/ficha",
     "quillora://localhost/index.html?falha=rede",
     LoadFailureAnswer{std::string(network) + "&endereco=https%3A%2F%2Fwww.quillora.com.br%2Fficha", true}},
    {"the opening screen's own hand-over", LoadFailureKind::Network, "https://www.quillora.com.br/entrar",
     "quillora://localhost/index.html",
     LoadFailureAnswer{std::string(network) + "&endereco=https%3A%2F%2Fwww.quillora.com.br%2Fentrar", true}},
    {"first load, no entry", LoadFailureKind::Network, "https://www.quillora.com.br/entrar", nullptr,
     LoadFailureAnswer{std::string(network) + "&endereco=https%3A%2F%2Fwww.quillora.com.br%2Fentrar", false}},
    // Anything but an https page of the service: the state, with the sign-in page as its target.
    {"plain http service", LoadFailureKind::Network, "http://www.quillora.com.br/amostra",
     "https://www.quillora.com.br/entrar", LoadFailureAnswer{network, false}},
    {"another host", LoadFailureKind::Network, "https://www.exemplo.com.br/", "https://www.quillora.com.br/entrar",
     LoadFailureAnswer{network, false}},
    {"a look-alike host", LoadFailureKind::Tls, "https://www.quillora.com.br.exemplo.com/",
     "https://www.quillora.com.br/entrar", LoadFailureAnswer{tls, false}},
    {"user information", LoadFailureKind::Network, "https://www.quillora.com.br@www.exemplo.com.br/",
     "https://www.quillora.com.br/entrar", LoadFailureAnswer{network, false}},
    {"service host as user name", LoadFailureKind::Network, "https://x:y@www.quillora.com.br/",
     "https://www.quillora.com.br/entrar", LoadFailureAnswer{network, false}},
    {"a port", LoadFailureKind::Network, "https://www.quillora.com.br:8443/", "https://www.quillora.com.br/entrar",
     LoadFailureAnswer{network, false}},
    {"script address", LoadFailureKind::Network, "javascript:alert(1)", "https://www.quillora.com.br/entrar",
     LoadFailureAnswer{network, false}},
    // No failures.
    {"stopped", LoadFailureKind::Cancelled, "https://www.quillora.com.br/amostra", "https://www.quillora.com.br/entrar",
     std::nullopt},
    {"download or refusal", LoadFailureKind::Policy, "https://www.quillora.com.br/baixar",
     "https://www.quillora.com.br/amostra", std::nullopt},
    {"a built-in page", LoadFailureKind::Network, "quillora://localhost/index.html", "https://www.quillora.com.br/a",
     std::nullopt},
};

TEST(ConnectionLoss, AnswersEachFailure) {
    for (const auto& c : failure_cases) {
        SCOPED_TRACE(c.name);
        LoadFailure failure{parsed(c.url), c.kind, c.shown ? std::optional<Url>(parsed(c.shown)) : std::nullopt};
        EXPECT_EQ(answer_load_failure(failure, tables), c.expected);
    }
}

TEST(ConnectionLoss, TheAddressPassedOnHasOnlyUnreservedCharactersAndEscapes) {
    const char* hostile[] = {"https://www.quillora.com.br/\"><script>alert(1)</script>",
                             "https://www.quillora.com.br/a'b`c d\\e", "https://www.quillora.com.br/#&falha=x"};
    for (const char* text : hostile) {
        SCOPED_TRACE(text);
        const auto answer = answer_load_failure({parsed(text), LoadFailureKind::Network, std::nullopt}, tables);
        ASSERT_TRUE(answer);
        const std::string value = answer->address.substr(answer->address.find("&endereco=") + 10);
        for (const char c : value) {
            const bool plain =
                std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%';
            EXPECT_TRUE(plain) << "'" << c << "' in " << value;
        }
    }
}

}  // namespace
