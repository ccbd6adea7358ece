/*
 * A gtest base for notes tests: SetUp installs the fixture's ManualClock as the global Clock,
 * initializes the ProfileService over an in-memory store, then creates and selects one profile and
 * keeps its id; TearDown uninstalls the clock.
 */
#pragma once
// A profile store in memory with one active profile, and a hand-moved clock.
#include <gtest/gtest.h>

#include "platform/memory_preference_store.h"
#include "services/clock.h"
#include "services/profile_service.h"
#include "support/test_support.h"

namespace velorin::test {

class NotesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setInstance(&clock);
        await(profiles.initialize());
        const UserProfile profile = await(profiles.createProfile(QStringLiteral("Anna")));
        await(profiles.selectProfile(profile.id()));
        profileId = profile.id();
    }
    void TearDown() override { Clock::setInstance(nullptr); }

    std::optional<Note> storedNote(const QString& id) const {
        for (const Note& note : profiles.notes())
            if (note.id() == id) return note;
        return std::nullopt;
    }
    Note addStored(Note note) {
        await(profiles.addNote(note));
        return note;
    }

    ManualClock clock;
    platform::MemoryPreferenceStore store;
    // store is declared before profiles, so it is built first and outlives the service that is
    // handed it.
    ProfileService profiles{store};
    QString profileId;
};

}  // namespace velorin::test
