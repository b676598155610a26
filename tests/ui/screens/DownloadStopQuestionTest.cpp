// The routing screen's question before a pack download is stopped: its texts, and that only a
// confirmed answer stops the download.
#include "routing/GeoPacks.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"
#include "ui/screens/routing/DownloadStopQuestion.h"

#include <gtest/gtest.h>

using namespace vornak;
using namespace vornak::test;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

TEST(DownloadStopQuestionTest, TextsOfTheQuestion) {
    EXPECT_EQ(downloadStopQuestion(*stringsForLocale(VnLang::ru)),
              (ConfirmQuestion{u("Прервать загрузку?"), u("Загрузка ещё не завершена."), u("Отмена"), true}));
    EXPECT_EQ(downloadStopQuestion(*stringsForLocale(VnLang::en)),
              (ConfirmQuestion{u("Stop the download?"), u("The download hasn't finished yet."), u("Cancel"), true}));
}

// The screen's side: answers the question as the case tells it, in English.
struct AnsweringScreen : RoutingScreenPorts {
    explicit AnsweringScreen(std::function<bool()> answer) : answer(std::move(answer)) {}
    QCoro::Task<bool> confirm(ConfirmQuestion question) override {
        asked << question;
        co_return answer();
    }
    bool screenShown() const override { return true; }
    std::shared_ptr<const UiStrings> strings() const override { return stringsForLocale(VnLang::en); }

    std::function<bool()> answer;
    QList<ConfirmQuestion> asked;
};

TEST(DownloadStopQuestionTest, OnlyAConfirmedAnswerStopsTheDownload) {
    TempAppDir dir;
    KeyValueStore store(dir.file(u("prefs.json")));
    Preferences prefs(store);
    GeoPacks packs(&prefs, [](const QString&) {});

    struct Case {
        const char* name;
        std::function<bool()> answer;
        bool stopped;
    };
    const std::vector<Case> cases{
        {"confirmed", [] { return true; }, true},
        {"declined or dismissed", [] { return false; }, false},
        {"dialog cannot be shown", []() -> bool { throw std::runtime_error("no window"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeoDownloadJob job;
        packs.setDownload(job);
        AnsweringScreen screen(c.answer);
        auto asking = confirmStopDownload(screen, packs);
        EXPECT_EQ(awaitValue(std::move(asking)), c.stopped);
        EXPECT_EQ(job.cancel->isSet(), c.stopped);
        EXPECT_EQ(screen.asked, QList<ConfirmQuestion>{downloadStopQuestion(*stringsForLocale(VnLang::en))})
            << "asked in the screen's language";
    }
}

}  // namespace
