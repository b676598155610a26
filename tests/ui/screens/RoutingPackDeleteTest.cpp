// The routing screen's removal of a pack: the question, the answer, and the notice when the mode
// relied on the pack.
#include "routing/GeoServiceFixture.h"
#include "ui/screens/routing/RoutingPackDelete.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace vornak;
using namespace vornak::test;

namespace {

// The screen's side, answering the dialog as the test tells it.
struct ScriptedScreen : RoutingScreenPorts {
    // The question is recorded before anything else, so it counts even when the dialog then fails.
    // The wait comes before the failure and the answer are read, so a test can still change both
    // while the question is open.
    QCoro::Task<bool> confirm(ConfirmQuestion question) override {
        questions << question;
        if (answerLater) {
            co_await answered.wait();
        }
        // Thrown inside a coroutine, the error reaches the caller where it awaits the answer, not
        // where it calls confirm().
        if (failDialog) throw std::runtime_error("no window");
        co_return answer;
    }
    void showToast(const QString& text) override { toasts << text; }
    bool screenShown() const override { return shown; }
    std::shared_ptr<const UiStrings> strings() const override { return stringsForLocale(locale); }

    VnLang locale = VnLang::ru;
    bool answer = true;
    bool answerLater = false;
    bool failDialog = false;
    bool shown = true;
    AsyncEvent answered;
    QList<ConfirmQuestion> questions;
    QStringList toasts;
};

// The services load in the constructor, where ASSERT macros can't be used because they return,
// hence EXPECT. Clearing the log leaves just the lines a test causes itself.
struct RoutingPackDeleteTest : GeoServiceFixture, ::testing::Test {
    RoutingPackDeleteTest() {
        load();
        auto loading = routing().load();
        EXPECT_TRUE(drain(loading));
        log.clear();
    }
    // Drives the deletion to its end and gives its answer. A task that did not finish counts as
    // false, so its result is not read too early. The pack data passed is blank, as the tests that
    // use this helper don't look at the question's text.
    bool run(GeoPackId pack) {
        auto deleting = confirmAndDeletePack(screen, packs(), routing(), pack, GeoPackReady{});
        EXPECT_TRUE(drain(deleting));
        return deleting.isReady() && resultOf(deleting);
    }
    QStringList ruFiles() const { return QDir(datDir()).entryList({u("vn-ru-*.dat")}, QDir::Files); }

    ScriptedScreen screen;
};

// The rows run one after another on the same services, so the ru pack deleted by the first row
// stays away for the rest. The toast depends on the pack being in use: deleting ads brings it with
// ad blocking on and none with it off, though the mode is ruDirect both times.
TEST_F(RoutingPackDeleteTest, TheToastFollowsWhatTheModeNeeds) {
    struct Case {
        const char* name;
        GeoMode mode;
        bool adBlock;
        GeoPackId pack;
        const char* line;
        bool toast;
    };
    const std::vector<Case> cases{
        {"the mode's pack", GeoMode::ruDirect, false, GeoPackId::ru,
         "гео: набор ru удалён; режим ru не действует до загрузки", true},
        {"ads while ad blocking is on", GeoMode::ruDirect, true, GeoPackId::ads, "гео: набор ads удалён", true},
        {"ads while ad blocking is off", GeoMode::ruDirect, false, GeoPackId::ads, "гео: набор ads удалён", false},
        {"another pack than the mode's", GeoMode::ruDirect, false, GeoPackId::svc, "гео: набор svc удалён", false},
        {"a mode without a pack", GeoMode::all, false, GeoPackId::cn, "гео: набор cn удалён", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        routing().setMode(c.mode);
        routing().setAdBlock(c.adBlock);
        log.clear();
        screen.toasts.clear();
        EXPECT_TRUE(run(c.pack));
        // Comparing the whole filtered list also shows that one deletion writes one such line.
        EXPECT_EQ(log.filter(u("удалён")), QStringList{u(c.line)});
        EXPECT_EQ(screen.toasts,
                  c.toast ? QStringList{u("Набор удалён — режим не действует до новой загрузки")} : QStringList{});
    }
    // Just the first row deletes ru, and no later row may bring its files back.
    EXPECT_TRUE(ruFiles().isEmpty());
}

// The refusals follow each other on the same pack, so each flag is put back before the next one.
// What is left at the end is checked in the service, on disk, in the log and in the toasts.
TEST_F(RoutingPackDeleteTest, NothingIsDeletedWithoutAConfirmedAnswerOnAShownScreen) {
    ASSERT_FALSE(ruFiles().isEmpty());
    routing().setMode(GeoMode::ruDirect);
    log.clear();

    screen.answer = false;
    EXPECT_FALSE(run(GeoPackId::ru));
    screen.answer = true;
    screen.failDialog = true;
    EXPECT_FALSE(run(GeoPackId::ru));
    screen.failDialog = false;

    // The user leaves the screen while the dialog is open, then confirms.
    screen.answerLater = true;
    // Started directly instead of through run(), which would drain it: the task has to hang on the
    // open dialog while the screen goes away. The scripted answer is yes, so the hidden screen
    // alone makes the result false.
    auto deleting = confirmAndDeletePack(screen, packs(), routing(), GeoPackId::ru, GeoPackReady{});
    settle(20);
    screen.shown = false;
    screen.answered.set();
    ASSERT_TRUE(drain(deleting));
    EXPECT_FALSE(resultOf(deleting));

    EXPECT_TRUE(packs().packs().count(GeoPackId::ru));
    EXPECT_FALSE(ruFiles().isEmpty());
    EXPECT_TRUE(log.filter(u("удалён")).isEmpty());
    EXPECT_TRUE(screen.toasts.isEmpty());
}

TEST_F(RoutingPackDeleteTest, TheQuestionNamesThePackItsDateAndSize) {
    GeoPackReady ready;
    // The build moment is in microseconds, so the milliseconds are multiplied by 1000.
    ready.builtAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    // 3445728 bytes divided by 1048576 is 3.286, shown as 3.3.
    ready.bytes = 3 * 1048576 + 300'000;
    const auto ru = deletePackQuestion(*stringsForLocale(VnLang::ru), GeoPackId::ru, ready);
    const auto en = deletePackQuestion(*stringsForLocale(VnLang::en), GeoPackId::svc, ready);
    // The pack's title is looked up the way the screen does it, so a reworded catalogue title does
    // not break this test.
    EXPECT_EQ(ru.title, u("Удалить набор «%1»?").arg(catalogTitleOrKey(u("ru"))));
    EXPECT_EQ(ru.text, u("Скачан 01.03.2026 · 3.3 МБ"));
    EXPECT_EQ(ru.confirmLabel, u("Удалить"));
    EXPECT_EQ(en.title, u("Delete the “%1” list?").arg(catalogTitleOrKey(u("svc"))));
    EXPECT_EQ(en.text, u("Downloaded 01.03.2026 · 3.3 MB"));
    EXPECT_EQ(en.confirmLabel, u("Delete"));
    EXPECT_TRUE(ru.destructive) << "the question opens on the answer that keeps the pack";
    // A pack that names no build moment shows the epoch's date, as its card does.
    ready.builtAt.reset();
    EXPECT_EQ(deletePackQuestion(*stringsForLocale(VnLang::en), GeoPackId::ru, ready).text,
              u("Downloaded 01.01.1970 · 3.3 MB"));
}

}  // namespace
