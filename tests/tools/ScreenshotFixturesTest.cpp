// Every screenshot fixture loads and renders: a page or part that fails to load with its fixture
// data fails here, not only when someone renders the gallery. A fixture marked "eachLocale"
// renders in every interface language, light and dark alternating, as the gallery script does.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

TEST(ScreenshotFixturesTest, EveryFixtureRenders) {
    const QDir fixtures(QStringLiteral(VORNAK_SOURCE_DIR "/tools/screenshot/fixtures"));
    const QStringList files = fixtures.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    struct Run {
        QString name;
        QStringList arguments;
    };
    static const QStringList kLocales = {QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("zh_Hant"),
                                         QStringLiteral("uk"), QStringLiteral("tr"), QStringLiteral("fa"), QStringLiteral("es")};
    QList<Run> jobs;
    for (const QString& file : files) {
        QFile f(fixtures.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const bool eachLocale = QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String("eachLocale")).toBool();
        if (!eachLocale) {
            jobs.append({file, {fixtures.filePath(file)}});
            continue;
        }
        for (qsizetype i = 0; i < kLocales.size(); ++i)
            jobs.append({file + QLatin1Char('-') + kLocales[i],
                         {fixtures.filePath(file), QStringLiteral("--language"), kLocales[i], QStringLiteral("--theme"),
                          i % 2 ? QStringLiteral("dark") : QStringLiteral("light")}});
    }
    QTemporaryDir out;
    // A few at a time: each run mostly waits for its frames to settle.
    constexpr qsizetype kBatch = 8;
    for (qsizetype first = 0; first < jobs.size(); first += kBatch) {
        std::vector<std::unique_ptr<QProcess>> runs;
        const QList<Run> batch = jobs.mid(first, kBatch);
        for (const Run& job : batch) {
            auto& p = runs.emplace_back(std::make_unique<QProcess>());
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QStringLiteral(VORNAK_BIN_DIR "/vornak-screenshot"),
                     job.arguments + QStringList{QStringLiteral("--software"), QStringLiteral("--out"),
                                                 out.filePath(job.name + QStringLiteral(".png"))});
        }
        for (qsizetype i = 0; i < batch.size(); ++i) {
            const std::string name = batch[i].name.toStdString();
            QProcess& p = *runs[i];
            ASSERT_TRUE(p.waitForFinished(60000)) << name;
            const QByteArray output = p.readAll();
            EXPECT_EQ(p.exitCode(), 0) << name << "\n" << output.toStdString();
            // QML reports load and binding errors as warnings and still renders: none are expected.
            EXPECT_FALSE(output.contains("qrc:/")) << name << "\n" << output.toStdString();
            EXPECT_FALSE(QImage(out.filePath(batch[i].name + QStringLiteral(".png"))).isNull()) << name;
        }
    }
}
