#include <gtest/gtest.h>

#include <string>

#include "site_permissions.hpp"

using namespace quillora;
using shell::PermissionAnswer;
using shell::PermissionKind;
using shell::PermissionRequest;
using shell::PermissionState;
using shell::SiteOrigin;

namespace {

const NavigationTables tables{"quillora", std::nullopt, {"www.quillora.com.br", "quillora.com.br"}};

const SiteOrigin service{"https", "www.quillora.com.br", 0};
const SiteOrigin bare_service{"https", "quillora.com.br", 0};
const SiteOrigin service_over_http{"http", "www.quillora.com.br", 0};
const SiteOrigin service_odd_port{"https", "www.quillora.com.br", 8443};
const SiteOrigin foreign{"https", "www.exemplo.com.br", 0};
const SiteOrigin lookalike{"https", "www.quillora.com.br.exemplo.com", 0};
const SiteOrigin builtin{"quillora", "localhost", 0};

struct OutcomeCase {
    const char* name;
    PermissionKind kind;
    std::optional<SiteOrigin> origin;
    bool other_site_frame;
    PermissionOutcome expected;
};

// Nothing kept: who may ask at all.
const OutcomeCase who_may_ask[] = {
    {"service notifications", PermissionKind::Notifications, service, false, PermissionOutcome::Ask},
    {"bare service host camera", PermissionKind::Camera, bare_service, false, PermissionOutcome::Ask},
    {"service microphone", PermissionKind::Microphone, service, false, PermissionOutcome::Ask},
    {"service both devices", PermissionKind::CameraAndMicrophone, service, false, PermissionOutcome::Ask},
    {"service location", PermissionKind::Geolocation, service, false, PermissionOutcome::Ask},
    {"service clipboard", PermissionKind::ClipboardRead, service, false, PermissionOutcome::Ask},
    {"service screen", PermissionKind::ScreenSharing, service, false, PermissionOutcome::Ask},
    {"pointer lock", PermissionKind::PointerLock, service, false, PermissionOutcome::Refuse},
    {"device names", PermissionKind::DeviceInfo, service, false, PermissionOutcome::Refuse},
    {"media keys", PermissionKind::MediaKeys, service, false, PermissionOutcome::Refuse},
    {"website data access", PermissionKind::WebsiteDataAccess, service, false, PermissionOutcome::Refuse},
    {"unknown kind", PermissionKind::Other, service, false, PermissionOutcome::Refuse},
    {"frame of another site", PermissionKind::Camera, service, true, PermissionOutcome::Refuse},
    {"frame of another site, notifications", PermissionKind::Notifications, service, true, PermissionOutcome::Refuse},
    {"another site's page", PermissionKind::Notifications, foreign, false, PermissionOutcome::Refuse},
    {"a host that only begins like the service", PermissionKind::Camera, lookalike, false, PermissionOutcome::Refuse},
    {"the service over http", PermissionKind::Notifications, service_over_http, false, PermissionOutcome::Refuse},
    {"the service on another port", PermissionKind::Notifications, service_odd_port, false, PermissionOutcome::Refuse},
    {"the opening screen", PermissionKind::Notifications, builtin, false, PermissionOutcome::Refuse},
    {"no page origin", PermissionKind::Notifications, std::nullopt, false, PermissionOutcome::Refuse},
};

TEST(SitePermissions, OnlyATopLevelServicePageAsksAndOnlyForTheListedKinds) {
    for (const auto& c : who_may_ask) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decide_permission(PermissionRequest{c.kind, c.origin, c.other_site_frame}, tables, {}), c.expected);
    }
}

RememberedAnswers kept(SiteOrigin origin, std::initializer_list<std::pair<const KeptKind, PermissionAnswer>> kinds) {
    return {{std::move(origin), KeptAnswers(kinds)}};
}

struct KeptCase {
    const char* name;
    RememberedAnswers answers;
    PermissionKind kind;
    SiteOrigin origin;
    PermissionOutcome expected;
    PermissionState state;
};

TEST(SitePermissions, KeptAnswersAreGivenWithoutAQuestion) {
    const KeptCase cases[] = {
        {"a kept yes", kept(service, {{KeptKind::Notifications, PermissionAnswer::Grant}}),
         PermissionKind::Notifications, service, PermissionOutcome::Grant, PermissionState::Granted},
        {"a kept no", kept(service, {{KeptKind::Notifications, PermissionAnswer::Deny}}), PermissionKind::Notifications,
         service, PermissionOutcome::Deny, PermissionState::Denied},
        {"kept for another kind", kept(service, {{KeptKind::Camera, PermissionAnswer::Grant}}),
         PermissionKind::Microphone, service, PermissionOutcome::Ask, PermissionState::Prompt},
        {"kept for the other service host", kept(bare_service, {{KeptKind::Camera, PermissionAnswer::Grant}}),
         PermissionKind::Camera, service, PermissionOutcome::Ask, PermissionState::Prompt},
        {"both devices, both kept yes",
         kept(service, {{KeptKind::Camera, PermissionAnswer::Grant}, {KeptKind::Microphone, PermissionAnswer::Grant}}),
         PermissionKind::CameraAndMicrophone, service, PermissionOutcome::Grant, PermissionState::Granted},
        {"both devices, one kept yes", kept(service, {{KeptKind::Camera, PermissionAnswer::Grant}}),
         PermissionKind::CameraAndMicrophone, service, PermissionOutcome::Ask, PermissionState::Prompt},
        {"both devices, one kept no",
         kept(service, {{KeptKind::Camera, PermissionAnswer::Grant}, {KeptKind::Microphone, PermissionAnswer::Deny}}),
         PermissionKind::CameraAndMicrophone, service, PermissionOutcome::Deny, PermissionState::Denied},
        {"a yes kept for another site is no ticket", kept(foreign, {{KeptKind::Camera, PermissionAnswer::Grant}}),
         PermissionKind::Camera, foreign, PermissionOutcome::Refuse, PermissionState::Denied},
        {"screen sharing is asked every time", kept(service, {{KeptKind::Camera, PermissionAnswer::Grant}}),
         PermissionKind::ScreenSharing, service, PermissionOutcome::Ask, PermissionState::Prompt},
        {"pointer lock stays refused", kept(service, {{KeptKind::Camera, PermissionAnswer::Grant}}),
         PermissionKind::PointerLock, service, PermissionOutcome::Refuse, PermissionState::Denied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PermissionRequest request{c.kind, c.origin, false};
        EXPECT_EQ(decide_permission(request, tables, c.answers), c.expected);
        EXPECT_EQ(permission_state(request, tables, c.answers), c.state);
    }
}

TEST(SitePermissions, AFrameOfAnotherSiteGetsNoKeptYes) {
    const auto answers = kept(service, {{KeptKind::Camera, PermissionAnswer::Grant}});
    EXPECT_EQ(decide_permission({PermissionKind::Camera, service, true}, tables, answers), PermissionOutcome::Refuse);
    EXPECT_EQ(permission_state({PermissionKind::Camera, service, true}, tables, answers), PermissionState::Denied);
}

TEST(SitePermissions, BothDevicesAreKeptAsTwoAnswersAndScreenSharingNotAtAll) {
    RememberedAnswers answers;
    remember_answer(answers, service, PermissionKind::CameraAndMicrophone, PermissionAnswer::Grant);
    remember_answer(answers, service, PermissionKind::ScreenSharing, PermissionAnswer::Grant);
    remember_answer(answers, foreign, PermissionKind::PointerLock, PermissionAnswer::Grant);
    EXPECT_EQ(answers, kept(service, {{KeptKind::Camera, PermissionAnswer::Grant},
                                      {KeptKind::Microphone, PermissionAnswer::Grant}}));
    remember_answer(answers, service, PermissionKind::Microphone, PermissionAnswer::Deny);
    EXPECT_EQ(decide_permission({PermissionKind::Camera, service, false}, tables, answers), PermissionOutcome::Grant);
    EXPECT_EQ(decide_permission({PermissionKind::CameraAndMicrophone, service, false}, tables, answers),
              PermissionOutcome::Deny);
}

TEST(SitePermissionsFile, ReadsBackWhatItWrites) {
    RememberedAnswers answers;
    remember_answer(answers, service, PermissionKind::Notifications, PermissionAnswer::Grant);
    remember_answer(answers, service, PermissionKind::Geolocation, PermissionAnswer::Deny);
    remember_answer(answers, bare_service, PermissionKind::ClipboardRead, PermissionAnswer::Grant);
    remember_answer(answers, service_odd_port, PermissionKind::Camera, PermissionAnswer::Deny);
    const auto text = serialise_remembered_answers(answers);
    EXPECT_EQ(parse_remembered_answers(text), answers);
    EXPECT_NE(text.find(R"("https://www.quillora.com.br": {)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("notificacoes": "permitido")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("https://www.quillora.com.br:8443")"), std::string::npos) << text;
}

struct FileCase {
    const char* name;
    const char* text;
    RememberedAnswers expected;
};

TEST(SitePermissionsFile, WhatItCannotReadCountsAsNothingKept) {
    const auto service_yes = kept(service, {{KeptKind::Notifications, PermissionAnswer::Grant}});
    const FileCase cases[] = {
        {"empty", "", {}},
        {"cut short", R"({"https://www.quillora.com.br": {"notificacoes": "perm)", {}},
        {"not json", "\x89PNG\r\n\x1a\n", {}},
        {"an array", R"([{"https://www.quillora.com.br": {"notificacoes": "permitido"}}])", {}},
        {"a string", R"("permitido")", {}},
        {"null", "null", {}},
        {"an origin holding a string", R"({"https://www.quillora.com.br": "permitido"})", {}},
        {"an answer of another type",
         R"({"https://www.quillora.com.br": {"notificacoes": true, "camera": 1, "microfone": null}})",
         {}},
        {"an answer of another word", R"({"https://www.quillora.com.br": {"notificacoes": "PERMITIDO"}})", {}},
        {"an unknown kind beside a known one",
         R"({"https://www.quillora.com.br": {"bluetooth": "permitido", "notificacoes": "permitido"}})", service_yes},
        {"origins that are not origins",
         R"({"https://www.quillora.com.br/": {"camera": "permitido"}, "www.quillora.com.br": {"camera": "permitido"},
             "https://user@www.quillora.com.br": {"camera": "permitido"}, "HTTPS://WWW.QUILLORA.COM.BR": {"camera": "permitido"},
             "https://www.quillora.com.br:443": {"camera": "permitido"}, "https://www.quillora.com.br:99999": {"camera": "permitido"},
             "https://www.quillora.com.br:": {"camera": "permitido"}, "://x": {"camera": "permitido"},
             "https://www.quillora.com.br": {"notificacoes": "permitido"}})",
         service_yes},
        {"a duplicate member: the last one holds",
         R"({"https://www.quillora.com.br": {"notificacoes": "negado", "notificacoes": "permitido"}})", service_yes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_remembered_answers(c.text), c.expected);
    }
}

TEST(SitePermissionsFile, AnOriginWithNothingKeptIsLeftOut) {
    RememberedAnswers answers{{service, {}}};
    EXPECT_EQ(serialise_remembered_answers(answers), "{}\n");
}

TEST(SitePermissions, NotificationAnswersAreSplitIntoAllowedAndDenied) {
    RememberedAnswers answers;
    remember_answer(answers, service, PermissionKind::Notifications, PermissionAnswer::Grant);
    remember_answer(answers, bare_service, PermissionKind::Notifications, PermissionAnswer::Deny);
    remember_answer(answers, foreign, PermissionKind::Camera, PermissionAnswer::Grant);
    const auto permissions = kept_notification_permissions(answers);
    EXPECT_EQ(permissions.allowed, std::vector<SiteOrigin>{service});
    EXPECT_EQ(permissions.denied, std::vector<SiteOrigin>{bare_service});
}

TEST(SitePermissions, TheQuestionNamesTheSiteAndTheWishAndHowToTakeItBack) {
    const struct {
        PermissionKind kind;
        const char* starts;
        bool kept;
    } cases[] = {
        {PermissionKind::Notifications, "www.quillora.com.br quer mostrar notificações.", true},
        {PermissionKind::Camera, "www.quillora.com.br quer usar sua câmera.", true},
        {PermissionKind::Microphone, "www.quillora.com.br quer usar seu microfone.", true},
        {PermissionKind::CameraAndMicrophone, "www.quillora.com.br quer usar sua câmera e seu microfone.", true},
        {PermissionKind::Geolocation, "www.quillora.com.br quer saber sua localização.", true},
        {PermissionKind::ClipboardRead, "www.quillora.com.br quer ver o que você copiou (a área de transferência).",
         true},
        {PermissionKind::ScreenSharing, "www.quillora.com.br quer compartilhar sua tela.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.starts);
        const auto question = permission_question(c.kind, "www.quillora.com.br");
        ASSERT_TRUE(question);
        EXPECT_EQ(question->rfind(c.starts, 0), 0u) << *question;
        EXPECT_EQ(question->find(forget_permissions_label) != std::string::npos, c.kept) << *question;
    }
    EXPECT_FALSE(permission_question(PermissionKind::PointerLock, "www.quillora.com.br"));
    EXPECT_FALSE(permission_question(PermissionKind::Other, "www.quillora.com.br"));
}

}  // namespace
