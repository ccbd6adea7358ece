/*
 * Tests version policy in three parts: numeric comparison of version strings, the update prompt
 * this build shows for a platform's release entry and a dismissed version, and the version
 * configuration document. The document tests cover typed-field reading, whole-document writing and
 * the store wrapper around them. The helpers text and map build typed JSON field values, so tables
 * describe documents in the shape the store returns. The store tests drive a fake document store
 * whose documents, committed writes and failure codes are set directly. They check how missing,
 * damaged, refused and offline reads and saves are reported.
 */
#include <gtest/gtest.h>

#include "services/version_config_store.h"
#include "services/version_policy.h"
#include "support/test_support.h"
#include "unit/services/fake_document_store.h"

using namespace velorin;
using Json = nlohmann::ordered_json;

namespace {

// Wraps a string as a typed string field value.
Json text(const char* value) { return Json{{"stringValue", value}}; }
// Wraps fields as a typed map value, the shape used for nested objects in a document.
Json map(Json fields) { return Json{{"mapValue", Json{{"fields", std::move(fields)}}}}; }

// Anything after + is dropped first. Each dot-separated part is then trimmed and read as a signed
// integer, and parts compare numerically, so 1.0.10 beats 1.0.3. A part that is empty, not a
// number or beyond int64 counts as 0, as do missing trailing parts. Hence "1..2" equals 1.0.2,
// "v2" equals 0, and "9223372036854775808" equals 0.
TEST(CompareVersions, Table) {
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1.0.3", "1.0.3", 0},
        {"1.0.10", "1.0.3", 1},
        {"1.1", "1.0.3", 1},
        {"1.0.3+7", "1.0.3", 0},
        {"1.0", "1.0.0", 0},
        {"", "0", 0},
        {"  ", "0.0", 0},
        {"1.0.4-beta", "1.0.0", 0},
        {"v2", "0", 0},
        {"1..2", "1.0.2", 0},
        {" 1 . 2 ", "1.2", 0},
        {"-1", "0", -1},
        {"2.0", "10.0", -1},
        {"1.0.3", "1.0.4", -1},
        {"+5", "0", 0},
        {"9223372036854775808", "0", 0},
        {"9223372036854775807", "1", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Every case is also checked reversed, so the comparison must be antisymmetric.
        EXPECT_EQ(compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

// This build is 1.0.3. A newer minimum, or force together with a newer latest, gives a required
// prompt, even when latest is empty. A newer latest alone gives an optional prompt unless that
// exact version was dismissed. Force with nothing newer gives no prompt.
TEST(DecideUpdate, TableForThisBuild) {
    const QString https = QStringLiteral("https://store.example/app");
    const struct {
        const char* name;
        PlatformRelease release;
        std::optional<QString> dismissed;
        UpdatePrompt prompt;
    } cases[] = {
        {"latest is this build", PlatformRelease("1.0.3", "", false, https), std::nullopt, UpdatePrompt::none},
        {"newer latest", PlatformRelease("1.0.4", "", false, https), std::nullopt, UpdatePrompt::optional},
        {"newer minimum", PlatformRelease("1.0.4", "1.0.4", false, https), std::nullopt, UpdatePrompt::required},
        {"force without a newer version", PlatformRelease("1.0.3", "", true, https), std::nullopt, UpdatePrompt::none},
        {"force with a newer latest", PlatformRelease("1.0.4", "", true, https), std::nullopt, UpdatePrompt::required},
        {"minimum without latest", PlatformRelease("", "1.0.4", false, https), std::nullopt, UpdatePrompt::required},
        {"numbers, not text", PlatformRelease("1.0.10", "", false, https), std::nullopt, UpdatePrompt::optional},
        {"beta reads as 1.0.0", PlatformRelease("1.0.4-beta", "", false, https), std::nullopt, UpdatePrompt::none},
        {"build number ignored", PlatformRelease("1.0.3+9", "", false, https), std::nullopt, UpdatePrompt::none},
        {"dismissed this latest", PlatformRelease("1.0.4", "", false, https), QString("1.0.4"), UpdatePrompt::none},
        {"dismissed an older one", PlatformRelease("1.0.5", "", false, https), QString("1.0.4"),
         UpdatePrompt::optional},
        {"dismissal never silences required", PlatformRelease("1.0.5", "1.0.5", false, https), QString("1.0.5"),
         UpdatePrompt::required},
        {"empty dismissal", PlatformRelease("1.0.4", "", false, https), QString(""), UpdatePrompt::optional},
        {"empty release", PlatformRelease::empty(), std::nullopt, UpdatePrompt::none},
    };
    for (const auto& c : cases) {
        // The last argument stands in for the running build's version; the overload without it
        // uses the build's own.
        const UpdateDecision decision = decideUpdate(c.dismissed, "notes", c.release, "1.0.3");
        EXPECT_EQ(decision.prompt, c.prompt) << c.name;
        // Every no-prompt outcome must equal noPrompt exactly, so no latest, notes or link are
        // carried from the release.
        if (c.prompt == UpdatePrompt::none) {
            EXPECT_EQ(decision, UpdateDecision::noPrompt()) << c.name;
        } else {
            EXPECT_EQ(decision.latest, c.release.latest()) << c.name;
            EXPECT_EQ(decision.notes, "notes") << c.name;
        }
    }
    // The build's own constants.
    EXPECT_EQ(decideUpdate(std::nullopt, "", PlatformRelease("1.0.4", "", false, "")).prompt, UpdatePrompt::optional);
    // Called without a platform, tracksRelease is true for this build, while linux is not tracked.
    // The unargumented decideUpdate above shows 1.0.4 is newer than the build's constant.
    EXPECT_TRUE(tracksRelease());
    EXPECT_FALSE(tracksRelease("linux"));
}

// The store URL is trimmed and kept only when its scheme is http or https, in any letter case, and
// it parses as a valid URL. Schemeless, other-scheme, empty and malformed addresses give no link.
TEST(DecideUpdate, StoreLinkOnlyForWebAddresses) {
    const struct {
        const char* url;
        std::optional<QString> link;
    } cases[] = {
        {"  https://store.example/app  ", QString("https://store.example/app")},
        {"HTTPS://store.example/app", QString("HTTPS://store.example/app")},
        {"http://store.example", QString("http://store.example")},
        {"", std::nullopt},
        {"ftp://store.example/app", std::nullopt},
        {"store.example/app", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"https://exa mple.com/%zz", std::nullopt},
    };
    for (const auto& c : cases) {
        const UpdateDecision decision =
            decideUpdate(std::nullopt, "", PlatformRelease("1.0.4", "", false, c.url), "1.0.3");
        EXPECT_EQ(decision.storeUrl, c.link) << c.url;
    }
}

// Notes are trimmed. The requested language's notes are used if non-blank, otherwise English,
// otherwise the mn notes, and an empty configuration gives an empty string. So blank Korean falls
// back to English, and with only mn present both ko and en get mn.
TEST(VersionConfig, NotesForTheInterfaceLanguage) {
    const VersionConfig all({}, " мн ", " en ", " ko ", {});
    const VersionConfig noKorean({}, "мн", "en", "  ", {});
    const VersionConfig onlyMongolian({}, "мн", "", "", {});
    EXPECT_EQ(all.notesForLanguageCode("mn"), "мн");
    EXPECT_EQ(all.notesForLanguageCode("ko"), "ko");
    EXPECT_EQ(all.notesForLanguageCode("en"), "en");
    EXPECT_EQ(noKorean.notesForLanguageCode("ko"), "en");
    EXPECT_EQ(onlyMongolian.notesForLanguageCode("ko"), QString::fromUtf8("мн"));
    EXPECT_EQ(onlyMongolian.notesForLanguageCode("en"), QString::fromUtf8("мн"));
    EXPECT_EQ(VersionConfig::empty().notesForLanguageCode("en"), "");
}

// fromFields reads only typed values of the expected kind. The android entry that is not a map is
// ignored, the text "true" is not a boolean, and a null minimum counts as empty. Unknown top-level
// fields and history entries that are not maps are dropped. latest is kept untrimmed on read.
TEST(VersionConfig, ReadsTypedFieldsAndWritesTheWholeDocument) {
    const Json document = {
        {"platforms", map({{"macos", map({{"latest", text(" 1.0.4 ")},
                                          {"minimum", Json{{"nullValue", nullptr}}},
                                          {"force", Json{{"booleanValue", true}}},
                                          {"storeUrl", text("https://store.example")}})},
                           {"ios", map({{"force", text("true")}})},
                           {"android", text("not a map")}})},
        {"notes", map({{"mn", text("мн")}, {"ko", text("ko")}})},
        {"history",
         Json{{"arrayValue", Json{{"values", Json::array({map({{"v", text("1.0.2")}}), text("dropped")})}}}}},
        {"extra", text("dropped")},
    };
    const VersionConfig config = VersionConfig::fromFields(document);
    EXPECT_EQ(config.releaseFor("macos"), PlatformRelease(" 1.0.4 ", "", true, "https://store.example"));
    EXPECT_FALSE(config.releaseFor("ios").force());  // the text "true" is no boolean
    EXPECT_EQ(config.releaseFor("android"), PlatformRelease::empty());
    // A platform absent from the document still reads as an empty release. releases() lists four
    // platforms sorted by name, with windows last.
    EXPECT_EQ(config.releaseFor("windows"), PlatformRelease::empty());
    ASSERT_EQ(config.releases().size(), 4);
    EXPECT_EQ(config.releases()[3].first, "windows");
    EXPECT_EQ(config.notesEn(), "");
    ASSERT_EQ(config.history().size(), 1);

    // toFields writes all four platforms with all four fields, using empty text for missing values
    // and false for force. It writes notes in mn, en, ko order, trims latest, and leaves out
    // whatever fromFields dropped.
    const Json written = config.toFields();
    const Json expected = {
        {"platforms", map({{"android", map({{"latest", text("")},
                                            {"minimum", text("")},
                                            {"force", Json{{"booleanValue", false}}},
                                            {"storeUrl", text("")}})},
                           {"ios", map({{"latest", text("")},
                                        {"minimum", text("")},
                                        {"force", Json{{"booleanValue", false}}},
                                        {"storeUrl", text("")}})},
                           {"macos", map({{"latest", text("1.0.4")},
                                          {"minimum", text("")},
                                          {"force", Json{{"booleanValue", true}}},
                                          {"storeUrl", text("https://store.example")}})},
                           {"windows", map({{"latest", text("")},
                                            {"minimum", text("")},
                                            {"force", Json{{"booleanValue", false}}},
                                            {"storeUrl", text("")}})}})},
        {"notes", map({{"mn", text("мн")}, {"en", text("")}, {"ko", text("ko")}})},
        {"history", Json{{"arrayValue", Json{{"values", Json::array({map({{"v", text("1.0.2")}})})}}}}},
    };
    // Json is ordered_json here, so comparing dumps checks key order as well as content.
    EXPECT_EQ(written.dump(), expected.dump());
    // What was written reads back as the same configuration, trimmed.
    EXPECT_EQ(VersionConfig::fromFields(written).toFields(), written);
    // A missing document, passed as nullopt, reads as the empty configuration.
    EXPECT_EQ(VersionConfig::fromFields(std::nullopt), VersionConfig::empty());
}

// A text field holding an integer, boolean or double is not skipped like the android entry. It
// fails the whole read with AppError.
TEST(VersionConfig, ATextFieldOfAnotherTypeFailsTheRead) {
    for (const Json& document : {
             Json{{"platforms", map({{"macos", map({{"latest", Json{{"integerValue", "104"}}}})}})}},
             Json{{"platforms", map({{"ios", map({{"storeUrl", Json{{"booleanValue", true}}}})}})}},
             Json{{"notes", map({{"en", Json{{"doubleValue", 1.5}}}})}},
         }) {
        EXPECT_THROW(VersionConfig::fromFields(document), AppError) << document.dump();
    }
}

// The store is reached through a factory; a factory returning null models having no cloud app.
TEST(VersionConfigStore, ReadsSavesAndReportsFailures) {
    auto store = std::make_shared<test::FakeDocumentStore>();
    const VersionConfigStore versions([store] { return store; });

    // Missing document: the empty configuration.
    auto missing = test::await(versions.read());
    ASSERT_TRUE(std::holds_alternative<VersionConfig>(missing));
    EXPECT_EQ(std::get<VersionConfig>(missing), VersionConfig::empty());

    // A save writes the whole document as a plain set, and a fetch reads it back.
    store->documents["app_config/versions"] = Json{{"extra", text("gone after a save")}};
    // The extra field seeded above must vanish: a save is a plain set with no update mask,
    // replacing the whole document.
    const VersionConfig config({{"macos", PlatformRelease("1.0.4", "", false, "")}}, "", "en", "", {});
    EXPECT_EQ(test::await(versions.save(config)), std::nullopt);
    ASSERT_EQ(store->committed.size(), 1);
    EXPECT_EQ(store->committed[0].updateMask, std::nullopt);
    EXPECT_FALSE(store->documents["app_config/versions"].contains("extra"));
    // fetch returns the configuration on success and nullopt on any failure, as the damaged case
    // below shows. read keeps the reason for the failure.
    EXPECT_EQ(test::await(versions.fetch()), config);

    // A read that fails is told apart from a missing document.
    store->documents["app_config/versions"] = Json{{"notes", map({{"en", Json{{"integerValue", "1"}}}})}};
    auto damaged = test::await(versions.read());
    ASSERT_TRUE(std::holds_alternative<AppError>(damaged));
    // A field of the wrong type reports a format error and a refused get reports an auth error, so
    // callers can tell damage from permission problems.
    EXPECT_EQ(std::get<AppError>(damaged).kind(), ErrorKind::format);
    EXPECT_EQ(test::await(versions.fetch()), std::nullopt);
    store->failGet = "PERMISSION_DENIED";
    auto refused = test::await(versions.read());
    ASSERT_TRUE(std::holds_alternative<AppError>(refused));
    EXPECT_EQ(std::get<AppError>(refused).kind(), ErrorKind::auth);

    // save returns nullopt on success and otherwise an error carrying the store's code.
    store->failCommit = "PERMISSION_DENIED";
    const auto saveFailure = test::await(versions.save(config));
    ASSERT_TRUE(saveFailure.has_value());
    EXPECT_EQ(saveFailure->code(), "PERMISSION_DENIED");

    // Without a cloud app nothing is asked.
    const VersionConfigStore offline([] { return std::shared_ptr<platform::DocumentStore>(); });
    EXPECT_EQ(test::await(offline.fetch()), std::nullopt);
    // Offline, fetch gives nullopt and save reports kCloudNotConfigured without reaching any
    // store.
    EXPECT_EQ(test::await(offline.save(config))->code(), kCloudNotConfigured);
}

}  // namespace
