#pragma once
// A benchmark's profile service on an in-memory store, with one profile created and selected.
// It owns the platform registry for the benchmark's lifetime.
#include <QCoro/QCoroTask>
#include <QString>

#include "app_platform.h"
#include "platform/memory_preference_store.h"
#include "platform/plugin_registry.h"
#include "services/profile_service.h"
#include "support/test_support.h"

namespace velorin::test {

struct SelectedBenchProfile {
    platform::PluginRegistry registry;
    platform::MemoryPreferenceStore prefs;
    ProfileService profiles{prefs};

    SelectedBenchProfile() {
        setPlatformRegistry(&registry);
        await(profiles.initialize());
        await([](ProfileService* service) -> QCoro::Task<> {
            const UserProfile profile = co_await service->createProfile(QStringLiteral("Bench"));
            co_await service->selectProfile(profile.id());
        }(&profiles));
    }
    ~SelectedBenchProfile() { setPlatformRegistry(nullptr); }
    SelectedBenchProfile(const SelectedBenchProfile&) = delete;
    SelectedBenchProfile& operator=(const SelectedBenchProfile&) = delete;
};

}  // namespace velorin::test
