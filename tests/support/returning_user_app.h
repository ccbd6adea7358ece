#pragma once
// A fixture for widget tests of the whole app as a returning user meets it: English, BSB, the
// welcome and daily-verse questions answered, on an in-memory preference store. Tests write a
// profile into `prefs` and then create `app`, which the fixture deletes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <memory>

#include "app_platform.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "services/app_settings.h"
#include "services/bible_service.h"
#include "services/verse_prefs.h"
#include "support/test_assets.h"
#include "support/test_support.h"
#include "velorin_app.h"

namespace velorin::test {

class ReturningUserApp : public ::testing::Test {
protected:
    void SetUp() override {
        prefs = std::make_shared<platform::MemoryPreferenceStore>();
        registry = std::make_unique<platform::PluginRegistry>();
        registry->registerPlugin(platform::PluginKind::Preferences, prefs);
        registry->setAssetBundle(std::make_shared<TestAssets>());
        setPlatformRegistry(registry.get());
        await(BibleService::instance().useTranslation(QStringLiteral("bsb")));
        prefs->setBool(AppSettings::uiLanguageChosenKey, true);
        prefs->setString(AppSettings::uiLanguageKey, QStringLiteral("en"));
        prefs->setBool(AppSettings::welcomeSeenKey, true);
        prefs->setString(AppSettings::bibleTranslationKey, QStringLiteral("bsb"));
        prefs->setBool(versePrefKeys::asked, true);
    }
    void TearDown() override {
        delete app;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setPlatformRegistry(nullptr);
    }

    std::unique_ptr<platform::PluginRegistry> registry;
    std::shared_ptr<platform::MemoryPreferenceStore> prefs;
    VelorinApp* app = nullptr;
};

}  // namespace velorin::test
