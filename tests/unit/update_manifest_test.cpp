#include <gtest/gtest.h>

#include <string>

#include "update_manifest.hpp"

using quillora::ManifestFault;
using quillora::ManifestReading;
using quillora::read_update_manifest;
using quillora::UpdateManifest;

std::ostream& operator<<(std::ostream& os, ManifestFault fault) { return os << "fault " << static_cast<int>(fault); }

namespace quillora {
void PrintTo(const UpdateManifest& m, std::ostream* os) {
    const auto opt = [](const std::optional<std::string>& s) { return s ? '"' + *s + '"' : std::string("absent"); };
    *os << "{versao \"" << m.versao << "\", windows " << opt(m.windows) << ", mac " << opt(m.mac) << ", notas "
        << opt(m.notas) << "}";
}
}  // namespace quillora

struct ManifestCase {
    const char* name;
    std::string body;
    ManifestReading expected;
};

void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.name; }

class ReadingManifests : public testing::TestWithParam<ManifestCase> {};

TEST_P(ReadingManifests, AcceptsOrRejectsByTheReadingRules) {
    EXPECT_EQ(read_update_manifest(GetParam().body), GetParam().expected);
}

UpdateManifest only_versao(std::string versao) { return {std::move(versao), {}, {}, {}, {}}; }

INSTANTIATE_TEST_SUITE_P(
    Accepted, ReadingManifests,
    testing::Values(
        ManifestCase{"all_four_members",
                     R"({"versao":"1.2.0","windows":"https://x/q.exe","mac":"https://x/q.dmg","notas":"Novo"})",
                     UpdateManifest{"1.2.0", "https://x/q.exe", "https://x/q.dmg", "Novo", {}}},
        ManifestCase{"only_versao", R"({"versao":"2"})", only_versao("2")},
        ManifestCase{"null_optionals_are_absent", R"({"versao":"2","windows":null,"mac":null,"notas":null})",
                     only_versao("2")},
        ManifestCase{"empty_strings_kept", R"({"versao":"","windows":"","notas":""})",
                     UpdateManifest{"", "", {}, "", {}}},
        ManifestCase{"white_space_around", " \t\r\n{ \"versao\" : \"2\" }\n\n ", only_versao("2")},
        ManifestCase{"escapes_decoded", R"({"versao":"2\u00e9\n\"","notas":"a\/b\\c \ud83d\ude00"})",
                     UpdateManifest{"2\u00e9\n\"", {}, {}, "a/b\\c \U0001F600", {}}},
        ManifestCase{"raw_utf8_kept", "{\"versao\":\"2\",\"notas\":\"Correção \xE2\x80\x94 ok\"}",
                     UpdateManifest{"2", {}, {}, "Correção \xE2\x80\x94 ok", {}}},
        ManifestCase{"versao_not_trimmed", R"({"versao":" 2.0 "})", only_versao(" 2.0 ")},
        ManifestCase{"member_order_free", R"({"notas":"n","versao":"3"})", UpdateManifest{"3", {}, {}, "n", {}}},
        ManifestCase{"unknown_of_every_type",
                     R"({"a":1,"b":-2,"c":1.5e300,"d":true,"e":false,"f":null,"g":"s","h":[1,[2,{"x":3}]],)"
                     R"("i":{"versao":5,"versao":6},"j":{},"k":[],"l":123456789012345678901234567890,"versao":"2"})",
                     only_versao("2")},
        ManifestCase{"unknown_deeply_nested",
                     R"({"x":)" + std::string(5000, '[') + std::string(5000, ']') + R"(,"versao":"2"})",
                     only_versao("2")},
        ManifestCase{"linux_link_read", R"({"versao":"2","linux":"https://x/q.deb","Linux":1})",
                     UpdateManifest{"2", {}, {}, {}, "https://x/q.deb"}},
        ManifestCase{"names_differ_by_case", R"({"versao":"2","Versao":3,"VERSAO":[]})", only_versao("2")},
        ManifestCase{"embedded_nul_in_string", R"({"versao":"2\u0000x"})", only_versao(std::string("2\0x", 3))}),
    [](const auto& row) { return std::string(row.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Rejected, ReadingManifests,
    testing::Values(
        ManifestCase{"empty_body", "", ManifestFault::NotJson},
        ManifestCase{"only_white_space", " \n", ManifestFault::NotJson},
        ManifestCase{"html_page", "<!doctype html><html><body>404</body></html>", ManifestFault::NotJson},
        ManifestCase{"unclosed_object", R"({"versao":"2")", ManifestFault::NotJson},
        ManifestCase{"trailing_comma", R"({"versao":"2",})", ManifestFault::NotJson},
        ManifestCase{"single_quotes", R"({'versao':'2'})", ManifestFault::NotJson},
        ManifestCase{"comment_inside", "{/* c */\"versao\":\"2\"}", ManifestFault::NotJson},
        ManifestCase{"raw_line_feed_in_string", "{\"versao\":\"2\n\"}", ManifestFault::NotJson},
        ManifestCase{"invalid_utf8_byte", "{\"versao\":\"2\xFF\"}", ManifestFault::NotJson},
        ManifestCase{"overlong_utf8", "{\"versao\":\"2\xC0\xAF\"}", ManifestFault::NotJson},
        ManifestCase{"utf8_surrogate", "{\"versao\":\"2\xED\xA0\x80\"}", ManifestFault::NotJson},
        ManifestCase{"truncated_utf8", "{\"versao\":\"2\xE2\x80\"}", ManifestFault::NotJson},
        ManifestCase{"lone_surrogate_escape", R"({"versao":"2\ud800"})", ManifestFault::NotJson},
        ManifestCase{"invalid_utf8_in_ignored_member", "{\"versao\":\"2\",\"x\":\"\xFF\"}", ManifestFault::NotJson},
        ManifestCase{"byte_order_mark", "\xEF\xBB\xBF{\"versao\":\"2\"}", ManifestFault::NotJson},
        ManifestCase{"nul_before_object", std::string("\0{\"versao\":\"2\"}", 15), ManifestFault::NotJson},
        ManifestCase{"array", R"([{"versao":"2"}])", ManifestFault::NotAnObject},
        ManifestCase{"string", R"("2.0.0")", ManifestFault::NotAnObject},
        ManifestCase{"number", "2", ManifestFault::NotAnObject},
        ManifestCase{"null", "null", ManifestFault::NotAnObject},
        ManifestCase{"second_object", R"({"versao":"2"}{"versao":"3"})", ManifestFault::TextAfterObject},
        ManifestCase{"text_after", R"({"versao":"2"} x)", ManifestFault::TextAfterObject},
        ManifestCase{"nul_then_text_after", std::string("{\"versao\":\"2\"}\0x", 16), ManifestFault::NotJson},
        ManifestCase{"comma_after", R"({"versao":"2"},)", ManifestFault::TextAfterObject},
        ManifestCase{"empty_object", "{}", ManifestFault::VersaoMissing},
        ManifestCase{"versao_null", R"({"versao":null,"windows":"https://x"})", ManifestFault::VersaoMissing},
        ManifestCase{"versao_only_nested", R"({"x":{"versao":"2"}})", ManifestFault::VersaoMissing},
        ManifestCase{"versao_number", R"({"versao":2})", ManifestFault::WrongMemberType},
        ManifestCase{"versao_true", R"({"versao":true})", ManifestFault::WrongMemberType},
        ManifestCase{"versao_array", R"({"versao":["2"]})", ManifestFault::WrongMemberType},
        ManifestCase{"versao_object", R"({"versao":{"v":"2"}})", ManifestFault::WrongMemberType},
        ManifestCase{"windows_number", R"({"versao":"2","windows":1})", ManifestFault::WrongMemberType},
        ManifestCase{"mac_false", R"({"versao":"2","mac":false})", ManifestFault::WrongMemberType},
        ManifestCase{"notas_array", R"({"versao":"2","notas":["a"]})", ManifestFault::WrongMemberType},
        ManifestCase{"notas_object", R"({"versao":"2","notas":{}})", ManifestFault::WrongMemberType},
        ManifestCase{"linux_array", R"({"versao":"2","linux":["https://x"]})", ManifestFault::WrongMemberType},
        ManifestCase{"versao_twice", R"({"versao":"2","versao":"3"})", ManifestFault::RepeatedMember},
        ManifestCase{"versao_twice_first_null", R"({"versao":null,"versao":"3"})", ManifestFault::RepeatedMember},
        ManifestCase{"versao_twice_by_escape", R"({"versao":"2","vers\u0061o":"3"})", ManifestFault::RepeatedMember},
        ManifestCase{"notas_twice", R"({"versao":"2","notas":"a","notas":"b"})", ManifestFault::RepeatedMember},
        ManifestCase{"windows_twice_null", R"({"versao":"2","windows":null,"windows":null})",
                     ManifestFault::RepeatedMember},
        ManifestCase{"unknown_twice", R"({"versao":"2","x":1,"x":[]})", ManifestFault::RepeatedMember}),
    [](const auto& row) { return std::string(row.param.name); });
