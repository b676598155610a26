/*
 * Checks the text rules behind the account forms: whether an email or a register code looks valid,
 * which message a sign-in or registration result shows, and which address a support link opens.
 * Most tests are tables of input and expected output run through one function. The message tests
 * use fixed English and Russian catalogues, so the results do not depend on the machine's
 * language. The last test replaces the real launcher with a recording one, so no browser is
 * started.
 */
#include "i18n/UiStrings.h"
#include "ui/screens/account/AccountFormRules.h"
#include "ui/screens/account/SupportLink.h"
#include "ui/shell/UrlLauncher.h"
#include "support/RecordingLauncher.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

// Shared by the tables below, which hold references to these objects and not copies.
const UiStrings ru(VnLang::ru);
const UiStrings en(VnLang::en);

}  // namespace

TEST(AccountFormRulesTest, PlausibleEmail) {
    struct Case {
        const char* text;
        bool plausible;
    };
    const Case cases[] = {
        {"user@example.com", true},
        {"  user@example.com \t", true},  // blanks around are trimmed
        {"a@b.c", true},
        {"user@example", false},           // no dot after "@"
        {"@example.com", false},           // "@" first
        {"user@mail@example.com", false},  // two "@"
        {"user@example.", false},          // the domain ends with its dot
        {"user@.com", false},              // the domain starts with its dot
        {"us er@example.com", false},      // inner blank
        {"user@exa\nmple.com", false},
        {"", false},
        {"   ", false},
        {"userexample.com", false},
    };
    // The input is printed with a failure, since every row goes through this one line.
    for (const Case& c : cases) EXPECT_EQ(isPlausibleEmail(QString::fromUtf8(c.text)), c.plausible) << c.text;
}

TEST(AccountFormRulesTest, RegisterCode) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Blanks and dashes are dropped before the digits are counted, so " 123-456 " counts as six.
    // Only ASCII digits are accepted: the full-width row has six digits and is still refused.
    const Case cases[] = {
        {"123456", true},   {" 123-456 ", true}, {"1 2 3 4 5 6", true}, {"12345", false},
        {"1234567", false}, {"12a456", false},   {"", false},           {"１２３４５６", false},  // full-width digits
    };
    for (const Case& c : cases) EXPECT_EQ(isValidRegisterCode(QString::fromUtf8(c.text)), c.valid) << c.text;
}

// Seconds are divided by 60 and rounded up, so 60 gives 1 minute, 61 gives 2 and 150 gives 3. An
// absent, zero or negative wait gives the message without a number.
TEST(AccountFormRulesTest, RateLimitMessageRoundsUpToWholeMinutes) {
    struct Case {
        std::optional<qint64> seconds;
        const UiStrings& strings;
        const char* text;
    };
    // The Russian rows cover the three plural forms. 1 and 21 take "минуту", 3 takes "минуты", 5
    // and 12 take "минут", so the last digit alone does not decide: 12 ends in 2 but does not
    // follow the form for 2.
    const Case cases[] = {
        {61, en, "Too many attempts — try again in 2 min"},
        {1, en, "Too many attempts — try again in 1 min"},
        {60, en, "Too many attempts — try again in 1 min"},
        {std::nullopt, en, "Too many attempts. Try again later"},
        {0, en, "Too many attempts. Try again later"},
        {-5, en, "Too many attempts. Try again later"},
        {60, ru, "Слишком много попыток — повторите через 1 минуту"},
        {150, ru, "Слишком много попыток — повторите через 3 минуты"},
        {300, ru, "Слишком много попыток — повторите через 5 минут"},
        {21 * 60, ru, "Слишком много попыток — повторите через 21 минуту"},
        {12 * 60, ru, "Слишком много попыток — повторите через 12 минут"},
    };
    // An absent wait is shown as -1 in the failure text.
    for (const Case& c : cases)
        EXPECT_EQ(rateLimitMessage(c.strings, c.seconds), QString::fromUtf8(c.text)) << c.seconds.value_or(-1);
}

TEST(AccountFormRulesTest, LoginOutcomes) {
    struct Case {
        LoginResult result;
        const char* text;
    };
    const Case cases[] = {
        {LoginResult::success, ""},
        {LoginResult::badCredentials, "Wrong email or password"},
        {LoginResult::network, "No connection to the server. Check your internet."},
        {LoginResult::serverError, "Service is temporarily unavailable — try again later"},
        {LoginResult::rateLimited, "Too many attempts — try again in 2 min"},
    };
    // Every result is given a wait of 90 seconds, but only rateLimited shows it, rounded up to 2
    // minutes. The other messages must ignore it.
    for (const Case& c : cases)
        EXPECT_EQ(loginResultMessage(en, c.result, 90), QString::fromUtf8(c.text)) << static_cast<int>(c.result);
    // Only the start of this message is compared, so the rest of its wording can change without
    // breaking the test.
    EXPECT_TRUE(loginResultMessage(en, LoginResult::storageFailed, {}).startsWith(QStringLiteral("Signed in, but")));
    EXPECT_EQ(loginResultMessage(en, LoginResult::updateRequired, {}), en.updateRequiredNotice());
}

// The catalogue text is used when the error code was recognised. Otherwise the server's own
// message replaces it, except for network and registerOnSite, which keep the catalogue text.
TEST(AccountFormRulesTest, CodeRequestOutcomesAndTheServerMessage) {
    struct Case {
        RegisterCodeStatus status;
        const char* catalogue;
        bool serverMessageWins;  // when the error code was not recognised
    };
    const Case cases[] = {
        {RegisterCodeStatus::emailTaken, "This email is already registered", true},
        {RegisterCodeStatus::tooSoon, "The code was already sent — wait a minute", true},
        {RegisterCodeStatus::tooMany, "Too many attempts — try again later", true},
        {RegisterCodeStatus::badEmail, "Check the email address", true},
        {RegisterCodeStatus::disposableEmail, "Disposable mailboxes are not accepted — use a permanent email", true},
        {RegisterCodeStatus::mailFailed, "Could not send the email — try again later", true},
        {RegisterCodeStatus::platformNotAllowed, "Sign-up is available in the app on your phone", true},
        {RegisterCodeStatus::network, "No connection to the server. Check your internet.", false},
        {RegisterCodeStatus::registerOnSite, "Sign up on the VORNAK website. Opening it", false},
    };
    for (const Case& c : cases) {
        const QString catalogue = QString::fromUtf8(c.catalogue);
        // The last field says whether the error code was recognised. Here it was, so the server's
        // message must not be shown.
        RequestCodeOutcome known{c.status, {}, QStringLiteral("from the server"), true};
        EXPECT_EQ(requestCodeMessage(en, known), catalogue) << static_cast<int>(c.status);
        RequestCodeOutcome unknown{c.status, {}, QStringLiteral("from the server"), false};
        EXPECT_EQ(requestCodeMessage(en, unknown), c.serverMessageWins ? QStringLiteral("from the server") : catalogue)
            << static_cast<int>(c.status);
        // A message made only of blanks counts as none, so the catalogue text is used even though
        // the code was not recognised.
        RequestCodeOutcome silent{c.status, {}, QStringLiteral("  "), false};
        EXPECT_EQ(requestCodeMessage(en, silent), catalogue) << static_cast<int>(c.status);
    }
}

TEST(AccountFormRulesTest, RegistrationOutcomesAndTheServerMessage) {
    struct Case {
        RegisterStatus status;
        const char* catalogue;
        bool serverMessageWins;
    };
    // Unlike the code request table, network lets the server's message win here; only
    // registerOnSite does not. codeRequired and badCode share one text.
    const Case cases[] = {
        {RegisterStatus::emailTaken, "This email is already registered", true},
        {RegisterStatus::weakPassword, "Password must be at least 6 characters", true},
        {RegisterStatus::badEmail, "Check the email address", true},
        {RegisterStatus::disposableEmail, "Disposable mailboxes are not accepted — use a permanent email", true},
        {RegisterStatus::tooMany, "Too many attempts — try again later", true},
        {RegisterStatus::codeRequired, "Enter the 6-digit code", true},
        {RegisterStatus::badCode, "Enter the 6-digit code", true},
        {RegisterStatus::codeExpired, "The code has expired — request a new one", true},
        {RegisterStatus::tooManyAttempts, "Too many attempts — request a new code", true},
        {RegisterStatus::platformNotAllowed, "Sign-up is available in the app on your phone", true},
        {RegisterStatus::network, "No connection to the server. Check your internet.", true},
        {RegisterStatus::registerOnSite, "Sign up on the VORNAK website. Opening it", false},
    };
    for (const Case& c : cases) {
        const QString catalogue = QString::fromUtf8(c.catalogue);
        RegisterOutcome known{c.status, QStringLiteral("from the server"), false, {}, true};
        EXPECT_EQ(registerMessage(en, known), catalogue) << static_cast<int>(c.status);
        RegisterOutcome unknown{c.status, QStringLiteral("from the server"), false, {}, false};
        EXPECT_EQ(registerMessage(en, unknown), c.serverMessageWins ? QStringLiteral("from the server") : catalogue)
            << static_cast<int>(c.status);
    }
    // Success gives an empty string even with a server message and an unrecognised code, the pair
    // that makes the server's text win in the rows above.
    EXPECT_EQ(registerMessage(en, RegisterOutcome{RegisterStatus::success, QStringLiteral("x"), true, {}, false}),
              QString());
}

TEST(SupportLinkTest, PageAddress) {
    SupportLinkSettings settings;
    settings.siteUrl = QStringLiteral("https://site.test/home?x=1");
    const QString builtIn = QStringLiteral("https://site.test/lk/support.html");
    struct Case {
        const char* configured;
        const char* address;  // empty: the built-in page
    };
    // A configured address is used only if it is https, has a host and does not lead to a
    // messenger; otherwise the built-in page is opened. Hosts are matched by whole labels and
    // without regard to case, so "web.telegram.org" is refused while "notwa.me", which merely ends
    // in the letters "wa.me", is kept.
    const Case cases[] = {
        {"", ""},
        {"http://help.test/", ""},              // not https
        {"https://", ""},                       // no host
        {"https://t.me/vornak_support", ""},    // a messenger
        {"https://web.telegram.org/k/", ""},    // a subdomain of one
        {"https://api.WhatsApp.com/send", ""},  // in any case
        {"tg://resolve?domain=x", ""},
        {"https://notwa.me/help", "https://notwa.me/help"},  // only ends with the same letters
        {"https://help.test/desk", "https://help.test/desk"},
        {"  https://help.test/desk \n", "https://help.test/desk"},  // opened trimmed
    };
    for (const Case& c : cases) {
        // An empty expected address in the table stands for the built-in page.
        const QString expected = *c.address ? QString::fromUtf8(c.address) : builtIn;
        EXPECT_EQ(supportPageAddress(QString::fromUtf8(c.configured), settings), expected) << c.configured;
    }
    EXPECT_EQ(accountPageAddress(settings.siteUrl), QStringLiteral("https://site.test/lk/"));
}

TEST(SupportLinkTest, MessengerLinks) {
    // A messenger's own scheme is enough, with no host to look at.
    EXPECT_TRUE(isMessengerLink(QStringLiteral("whatsapp://send?phone=1")));
    EXPECT_TRUE(isMessengerLink(QStringLiteral(" https://telegram.dog/x ")));
    // The messenger's name is in the path here. Only the host counts.
    EXPECT_FALSE(isMessengerLink(QStringLiteral("https://example.com/t.me")));
    EXPECT_FALSE(isMessengerLink(QStringLiteral("mailto:help@t.me")));  // no host
    EXPECT_FALSE(isMessengerLink(QString()));
}

namespace {

using test::RecordingLauncher;

}  // namespace

TEST(SupportLinkTest, OpensThroughTheLauncherAndSwallowsFailures) {
    RecordingLauncher launcher;
    openSupportLink(QStringLiteral("https://help.test/desk"), launcher);
    EXPECT_EQ(launcher.opened, QStringList{QStringLiteral("https://help.test/desk")});
    // From now on the launcher reports failure. The call must absorb it, because the caller of
    // openSupportLink gets no exception to handle.
    launcher.fails = true;
    EXPECT_NO_THROW(openSupportLink(QStringLiteral("https://help.test/desk"), launcher));
}
