#include "AccountFixture.h"

#include <QDir>

using namespace vornak;
using fake::FakeAccount;
using test::FakeSecureStorage;

class AccountTokensTest : public test::AccountFixture {};

TEST_F(AccountTokensTest, RestoringNeedsBothTokens) {
    platform.entries[QStringLiteral("vnAccessToken")] = QStringLiteral("access-1");
    EXPECT_FALSE(test::finish(api->loadStoredSession()));
    EXPECT_TRUE(logged("loadStoredSession: access=true refresh=false → нужен вход"));
    EXPECT_FALSE(api->isSignedIn());
    EXPECT_FALSE(api->tokensPersisted());

    // A plain preference of an older build moves into the secure store.
    env.store.writeText(QStringLiteral("vnRefreshToken"), QStringLiteral("refresh-1"));
    EXPECT_TRUE(test::finish(api->loadStoredSession()));
    EXPECT_EQ(platform.entries.value("vnRefreshToken"), QStringLiteral("refresh-1"));
    EXPECT_FALSE(env.store.contains("vnRefreshToken").value());
    EXPECT_TRUE(api->tokensPersisted());
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(AccountTokensTest, SavingKeepsThePairInMemoryWhenTheStoreRefuses) {
    EXPECT_TRUE(test::finish(api->saveTokens(AuthTokens{"a", "r"}, QStringLiteral("x@y.z"))));
    EXPECT_EQ(platform.entries.value("vnAccessToken"), QStringLiteral("a"));
    EXPECT_EQ(prefs.read(prefkeys::vnAccountEmail).value(), std::optional<QString>(QStringLiteral("x@y.z")));

    ApiClient memoryOnly(*manager, env.store, nullptr);
    EXPECT_FALSE(test::finish(memoryOnly.saveTokens(AuthTokens{"a2", "r2"}, QString())));
    EXPECT_TRUE(memoryOnly.isSignedIn());
    EXPECT_FALSE(memoryOnly.tokensPersisted());
}

TEST_F(AccountTokensTest, ASignOutDuringTheFirstTokenWriteStaysASignOut) {
    platform.next(FakeSecureStorage::Op::Write, FakeSecureStorage::hang());
    auto saving = api->saveTokens(AuthTokens{"access-new", "refresh-new"}, QStringLiteral("x@y.z"));
    ASSERT_TRUE(test::spinUntil([&] { return platform.calls(FakeSecureStorage::Op::Write) == 1; }));
    QCoro::waitFor(api->resetSession());
    platform.releaseHung();  // the late write still lands in the store
    ASSERT_TRUE(test::spinUntil([&] { return saving.isReady(); }));
    EXPECT_FALSE(test::resultOf(saving));
    EXPECT_FALSE(api->isSignedIn());

    // The next start finds no token and no account.
    ApiClient restarted(*manager, env.store, secure.get());
    restarted.setLogSink(env.logSink());
    EXPECT_FALSE(test::finish(restarted.loadStoredSession()));
    EXPECT_FALSE(restarted.accountEmail());
    EXPECT_TRUE(platform.entries.isEmpty());
}

TEST_F(AccountTokensTest, ACrashBetweenTheTwoTokenWritesKeepsAPairThatStillRefreshes) {
    ASSERT_TRUE(signIn());
    // The rotated pair is stored one token at a time; the second write never finishes (the app
    // ends there).
    platform.next(FakeSecureStorage::Op::Write, FakeSecureStorage::pass()).next(FakeSecureStorage::Op::Write, FakeSecureStorage::hang());
    auto refreshing = api->refreshOnce();
    ASSERT_TRUE(test::spinUntil([&] { return platform.calls(FakeSecureStorage::Op::Write) == 2; }));
    EXPECT_EQ(account.refreshToken, QStringLiteral("refresh-2"));

    ApiClient restarted(*manager, env.store, secure.get());
    restarted.setLogSink(env.logSink());
    ASSERT_TRUE(test::finish(restarted.loadStoredSession()));
    EXPECT_EQ(restarted.refreshToken(), QStringLiteral("refresh-2"));
    EXPECT_TRUE(test::finish(restarted.refreshOnce()));
    EXPECT_EQ(restarted.accessToken(), QStringLiteral("access-3"));
    EXPECT_FALSE(restarted.takeSignedOutByServer());

    platform.releaseHung();
    ASSERT_TRUE(test::spinUntil([&] { return refreshing.isReady(); }));
}

TEST_F(AccountTokensTest, AFailedRefreshTokenWriteStopsTheSaveAndKeepsTheStoredPair) {
    // Neither the platform nor the fallback container takes a value: the container's preference
    // "file" is a folder.
    QDir().mkpath(env.dir.file(QStringLiteral("prefs-folder")));
    KeyValueStore unwritable(env.dir.file(QStringLiteral("prefs-folder")));
    SecureStore store(platform, unwritable, nullptr);
    store.setLogSink(env.logSink());
    platform.entries = {{QStringLiteral("vnAccessToken"), QStringLiteral("access-1")},
                        {QStringLiteral("vnRefreshToken"), QStringLiteral("refresh-1")}};
    platform.always(FakeSecureStorage::Op::Write, FakeSecureStorage::fail(SecureStorageErrorKind::Other, QStringLiteral("denied")));

    ApiClient client(*manager, env.store, &store);
    EXPECT_FALSE(test::finish(client.saveTokens(AuthTokens{"access-new", "refresh-new"}, QStringLiteral("n@x.y"))));
    // The new access token was not written beside the refresh token the backend has retired.
    EXPECT_EQ(platform.calls(FakeSecureStorage::Op::Write), 1);
    EXPECT_EQ(platform.entries.value("vnAccessToken"), QStringLiteral("access-1"));
    EXPECT_EQ(platform.entries.value("vnRefreshToken"), QStringLiteral("refresh-1"));
    EXPECT_FALSE(client.tokensPersisted());
    EXPECT_FALSE(prefs.read(prefkeys::vnAccountEmail).value());
    // The session goes on with the new pair in memory.
    EXPECT_EQ(client.accessToken(), QStringLiteral("access-new"));
    EXPECT_EQ(client.refreshToken(), QStringLiteral("refresh-new"));
}

TEST_F(AccountTokensTest, ANewPairClearsAnEarlierSessionsSignOutMark) {
    api->setSignedOutByServer(true);
    EXPECT_TRUE(test::finish(api->saveTokens(AuthTokens{"a", "r"}, QStringLiteral("x@y.z"))));
    EXPECT_FALSE(api->signedOutByServer());
}

TEST_F(AccountTokensTest, PairDecodingAndValidity) {
    EXPECT_EQ(AuthTokens::fromJson(Json::parse(R"({"access_token":"a","refresh_token":"r"})")), (AuthTokens{"a", "r"}));
    EXPECT_EQ(AuthTokens::fromJson(Json::parse(R"({"access_token":12,"refresh_token":null})")), (AuthTokens{"12", ""}));
    EXPECT_FALSE(AuthTokens::fromJson(Json::parse(R"({"access_token":"a"})")).isValid());
    EXPECT_FALSE(AuthTokens::fromJson(Json("text")).isValid());
    EXPECT_TRUE((AuthTokens{"a", "r"}).isValid());
}

TEST_F(AccountTokensTest, RefreshTakesOverAPairRefreshedElsewhere) {
    ASSERT_TRUE(signIn());
    // Another run of the app rotated the pair and stored it.
    platform.entries[QStringLiteral("vnAccessToken")] = QStringLiteral("access-bg");
    platform.entries[QStringLiteral("vnRefreshToken")] = QStringLiteral("refresh-bg");
    EXPECT_TRUE(test::finish(api->refreshOnce()));
    EXPECT_EQ(api->accessToken(), QStringLiteral("access-bg"));
    EXPECT_EQ(api->refreshToken(), QStringLiteral("refresh-bg"));
    EXPECT_TRUE(logged("VORNAK refresh: токены уже обновлены в фоне — берём их"));
    EXPECT_EQ(requests("/auth/refresh"), 0);

    // The same stored pair as in memory: the request is sent.
    account.refreshToken = QStringLiteral("refresh-bg");
    EXPECT_TRUE(test::finish(api->refreshOnce()));
    EXPECT_EQ(requests("/auth/refresh"), 1);
    EXPECT_EQ(api->accessToken(), QStringLiteral("access-2"));
    EXPECT_EQ(platform.entries.value("vnRefreshToken"), QStringLiteral("refresh-2"));
}

TEST_F(AccountTokensTest, RefreshWithoutConfirmedStorageAlwaysAsksTheBackend) {
    ApiClient memoryOnly(*manager, env.store, nullptr);
    memoryOnly.setLogSink(env.logSink());
    ASSERT_FALSE(test::finish(memoryOnly.saveTokens(AuthTokens{"access-1", "refresh-1"}, QString())));
    platform.entries[QStringLiteral("vnAccessToken")] = QStringLiteral("access-bg");
    platform.entries[QStringLiteral("vnRefreshToken")] = QStringLiteral("refresh-bg");
    EXPECT_TRUE(test::finish(memoryOnly.refreshOnce()));
    EXPECT_EQ(requests("/auth/refresh"), 1);
    EXPECT_EQ(memoryOnly.accessToken(), QStringLiteral("access-2"));
}

TEST_F(AccountTokensTest, AccountErasedByAnotherRunEndsTheSession) {
    ASSERT_TRUE(signIn());
    platform.entries.clear();
    // An e-mail preference that exists, even empty, means the account is still there.
    (void)prefs.write(prefkeys::vnAccountEmail, QString());
    account.refreshVerdict = FakeAccount::RefreshVerdict::serverError;
    EXPECT_FALSE(test::finish(api->refreshOnce()));
    EXPECT_EQ(requests("/auth/refresh"), 1);
    EXPECT_TRUE(api->isSignedIn());

    (void)prefs.remove(prefkeys::vnAccountEmail);
    const quint64 generation = api->sessionGeneration();
    EXPECT_FALSE(test::finish(api->refreshOnce()));
    EXPECT_EQ(requests("/auth/refresh"), 1);
    EXPECT_TRUE(logged("VORNAK refresh: аккаунт стёрт в фоне — сессия сброшена, уйдём на форму входа"));
    EXPECT_FALSE(api->isSignedIn());
    EXPECT_TRUE(api->takeSignedOutByServer());
    EXPECT_EQ(api->sessionGeneration(), generation + 1);
}

TEST_F(AccountTokensTest, RefreshWithoutARefreshTokenSendsNothing) {
    EXPECT_FALSE(test::finish(api->refreshOnce()));
    EXPECT_EQ(requests("/auth/refresh"), 0);
}

TEST_F(AccountTokensTest, AnswersArrivingAfterASignOutChangeNothing) {
    for (const auto verdict : {FakeAccount::RefreshVerdict::rotate, FakeAccount::RefreshVerdict::refuse401}) {
        SCOPED_TRACE(static_cast<int>(verdict));
        account.refreshToken = QStringLiteral("refresh-1");
        ASSERT_TRUE(signIn());
        account.refreshVerdict = verdict;
        account.holdRefreshes = true;
        auto refreshing = api->refreshOnce();
        ASSERT_TRUE(test::spinUntil([&] { return requests("/auth/refresh") > 0; }));
        QCoro::waitFor(api->resetSession());
        const quint64 afterSignOut = api->sessionGeneration();
        // The next account signs in before the late answer arrives.
        ASSERT_TRUE(test::finish(api->saveTokens(AuthTokens{"next-a", "next-r"}, QStringLiteral("n@x.y"))));
        account.releaseRefreshes();
        ASSERT_TRUE(test::spinUntil([&] { return refreshing.isReady(); }));
        EXPECT_FALSE(test::resultOf(refreshing));
        EXPECT_EQ(api->sessionGeneration(), afterSignOut);
        EXPECT_EQ(api->refreshToken(), QStringLiteral("next-r"));
        EXPECT_EQ(platform.entries.value("vnRefreshToken"), QStringLiteral("next-r"));
        EXPECT_FALSE(api->takeSignedOutByServer());
        backend.clearRecords();
    }
}

TEST_F(AccountTokensTest, ResetRemovesEveryAccountKey) {
    ASSERT_TRUE(signIn());
    for (const QString& key : signOutPreferenceKeys()) env.store.writeText(key, QStringLiteral("x"));
    env.store.writeText(QStringLiteral("vnHwid"), QStringLiteral("kept"));
    QCoro::waitFor(api->resetSession());
    for (const QString& key : signOutPreferenceKeys()) EXPECT_FALSE(env.store.contains(key).value()) << key.toStdString();
    EXPECT_TRUE(env.store.contains("vnHwid").value());
    EXPECT_TRUE(platform.entries.isEmpty());
    EXPECT_FALSE(api->isSignedIn());
    EXPECT_FALSE(api->accountEmail());
}

TEST_F(AccountTokensTest, OnlyAnEntryThatCannotBeDecryptedIsDropped) {
    platform.entries[QStringLiteral("vnAccessToken")] = QStringLiteral("access-1");
    platform.entries[QStringLiteral("vnRefreshToken")] = QStringLiteral("refresh-1");
    platform.next(FakeSecureStorage::Op::Read,
                  FakeSecureStorage::fail(SecureStorageErrorKind::Timeout, QStringLiteral("DPAPI: CryptUnprotectData busy")));
    EXPECT_FALSE(test::finish(api->loadStoredSession()));
    EXPECT_TRUE(platform.entries.contains("vnAccessToken"));
    EXPECT_TRUE(test::finish(api->loadStoredSession()));

    platform.next(FakeSecureStorage::Op::Read,
                  FakeSecureStorage::fail(SecureStorageErrorKind::Corrupted, QStringLiteral("bad data")));
    EXPECT_FALSE(test::finish(api->loadStoredSession()));
    EXPECT_FALSE(platform.entries.contains("vnAccessToken"));
    EXPECT_TRUE(platform.entries.contains("vnRefreshToken"));
}

TEST(SecureStoreCorruptionTest, OnlyTheStoragesDecryptionFailureCounts) {
    using K = SecureStorageErrorKind;
    struct Case {
        K kind;
        const char* text;
        bool corrupt;
    };
    const Case cases[] = {
        {K::Corrupted, "CryptUnprotectData failed", true},
        {K::Corrupted, "", true},
        {K::Timeout, "DPAPI did not answer (CryptUnprotectData)", false},
        {K::Other, "AEADBadTag", false},
        {K::Unavailable, "errSecAuthFailed -25293", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSecureStoreCorruption(SecureStorageError{c.kind, QString::fromUtf8(c.text)}), c.corrupt) << c.text;
}
