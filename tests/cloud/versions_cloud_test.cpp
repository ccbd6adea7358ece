// The version document and the administrator confirmation against the emulators and their rules.
#include <gtest/gtest.h>

#include "cloud/emulator_support.h"
#include "services/admin_access.h"
#include "services/version_config_store.h"
#include "support/test_support.h"

namespace velorin {
namespace {

using test::await;

// Copies the platform user into a CloudUser and then overrides its verified flag, so each call
// states what AdminAccess is told about verification, whatever the sign-in itself reported.
CloudUser userOf(const platform::AuthUser& user, bool verified) {
    CloudUser u = CloudUser::from(user);
    u.emailVerified = verified;
    return u;
}

// The steps share one emulator state and depend on their order: create and verify the
// administrator, confirm and save, read anonymously, then check that two non-administrator writes
// are refused and changed nothing.
TEST(VersionsCloud, TheAdministratorSavesAndAnotherInstanceIsPrompted) {
    // Clears the emulators so the administrator address can be created again and the later fetch
    // sees only the document saved here.
    test::resetEmulators();
    auto admin = test::newAuthClient();
    const QString uid = await(admin->createUserWithEmail(test::emulatorAdminEmail, QStringLiteral("secret1"))).user.uid;
    test::verifyEmail(uid);
    // A new sign-in carries the verified flag on its token.
    const auto signedIn = await(admin->signInWithEmail(test::emulatorAdminEmail, QStringLiteral("secret1")));
    auto adminStore = test::storeFor(admin);

    // AdminAccess is given a factory for the administrator's store and the administrator address;
    // refresh with the verified user must make value() true before the save below is meaningful.
    AdminAccess access([adminStore] { return adminStore; }, test::emulatorAdminEmail);
    await(access.refresh(userOf(signedIn.user, true)));
    ASSERT_TRUE(access.value());

    const VersionConfigStore adminVersions([adminStore] { return adminStore; });
    // The macOS version is stored with blanks around it, and the decision below must report
    // "1.0.4", so the blanks have to be dropped somewhere between saving and deciding.
    const VersionConfig config({{QStringLiteral("macos"),
                                 PlatformRelease(QStringLiteral(" 1.0.4 "), QString(), false,
                                                 QStringLiteral("https://store.example/velorin"))}},
                               QString(), QStringLiteral("Faster search."), QString(), {});
    const auto saved = await(adminVersions.save(config));
    // save gives an optional error, and an empty optional means success; what() is only streamed
    // when the assertion fails.
    ASSERT_FALSE(saved.has_value()) << saved->what();

    // Another installation, signed in anonymously, reads it and is offered the update.
    auto reader = test::newAuthClient();
    const auto anonymous = await(reader->signInAnonymously());
    auto readerStore = test::storeFor(reader);
    const VersionConfigStore readerVersions([readerStore] { return readerStore; });
    const auto fetched = await(readerVersions.fetch());
    ASSERT_TRUE(fetched.has_value());
    // With nothing in the first argument, the installed "1.0.3" against the fetched "1.0.4" must
    // give an optional prompt carrying the English notes and the store link.
    const UpdateDecision decision =
        decideUpdate(std::nullopt, fetched->notesForLanguageCode("en"), fetched->releaseFor("macos"), "1.0.3");
    EXPECT_EQ(decision.prompt, UpdatePrompt::optional);
    EXPECT_EQ(decision.latest, "1.0.4");
    EXPECT_EQ(decision.notes, "Faster search.");
    EXPECT_EQ(decision.storeUrl, QString("https://store.example/velorin"));

    // Its write is refused by the rules, and so is its registration even when it thinks it is
    // the administrator.
    const auto refused = await(readerVersions.save(VersionConfig::empty()));
    // The anonymous reader's write must come back as an error whose code is the rules'
    // PERMISSION_DENIED.
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code(), "PERMISSION_DENIED");
    auto impostor = test::newAuthClient();
    const auto other = await(impostor->createUserWithEmail(QStringLiteral("reader@velorin.test"), QStringLiteral("secret1")));
    test::verifyEmail(other.user.uid);
    const auto otherSignedIn = await(impostor->signInWithEmail(QStringLiteral("reader@velorin.test"), QStringLiteral("secret1")));
    auto impostorStore = test::storeFor(impostor);
    // The impostor is verified and is handed its own address as the administrator address, yet
    // value() must stay false, so matching the address given to AdminAccess is not enough on its
    // own.
    AdminAccess wrongFlag([impostorStore] { return impostorStore; }, QStringLiteral("reader@velorin.test"));
    await(wrongFlag.refresh(userOf(otherSignedIn.user, true)));
    EXPECT_FALSE(wrongFlag.value());
    const VersionConfigStore impostorVersions([impostorStore] { return impostorStore; });
    EXPECT_EQ(await(impostorVersions.save(VersionConfig::empty()))->code(), "PERMISSION_DENIED");
    // A second fetch must equal the first, showing that neither refused write changed the stored
    // document.
    EXPECT_EQ(await(readerVersions.fetch()), *fetched);
    (void)anonymous;
}

}  // namespace
}  // namespace velorin
