// The support chat's rules without a window: what a bubble says (a diagnostics report as one label
// per part), when the list counts as near its end, which just-sent messages a load takes back, the
// image cache and its loading, the photo made ready for the upload, and the full view's geometry.
#include "i18n/Locales.h"
#include "i18n/UiStrings.h"
#include "log/DiagnosticsReportText.h"
#include "support/TestSupport.h"
#include "ui/screens/support/SupportChatRules.h"
#include "ui/screens/support/SupportImageCache.h"
#include "ui/screens/support/SupportImageView.h"
#include "ui/screens/support/SupportPhotoFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>

using namespace vornak;

namespace {

// Both the argument given to chatDisplayText and the expected texts come from this constant, so
// its wording can change without touching the cases below.
const QString kLabel = QStringLiteral("📋 Diagnostics sent to support");

// The report as the settings page and the chat send it: three parts in the given locale.
QStringList threePartReport(VnLang lang) {
    // The texts come from the same locale strings the part labels are made of, so a report in each
    // language carries that language's own part header.
    const auto strings = stringsForLocale(lang);
    DiagnosticsReportTexts texts{strings->diagMessageTitle(), strings->diagLogSeparator(), strings->diagLogEmpty(),
                                 [strings](int i, int n) { return strings->messagePartLabel(i, n); }};
    DiagnosticsReportInputs in;
    in.appVersion = QStringLiteral("1.4.0+210");
    in.xrayVersion = QStringLiteral("25.1.1");
    in.coreErrorTail = QStringLiteral("2026/01/15 12:00:00 [Warning] core line");
    // Log lines enough for three parts.
    QStringList parts;
    // Adds one log line at a time and composes and splits the whole report anew, leaving as soon
    // as there is a third part. That keeps the fixture independent of the size limit in
    // splitLongText; a fixed number of lines would break when the limit changes.
    for (int i = 0; parts.size() < 3; ++i) {
        // QString::arg replaces both %1 marks with the same number, so each line differs from the
        // one before.
        in.appLogTail += QStringLiteral("2026-01-15T12:00:%1  VPN: строка журнала номер %1\n").arg(i);
        parts = splitLongText(composeDiagnosticsReport(in, texts), texts.partLabel);
    }
    return parts;
}

}  // namespace

TEST(SupportChatRules, AReportOfTheUserShowsAsTheLabelWithItsPart) {
    // The part header is worded differently by locale, and a chat may hold reports sent under
    // another language, so recognition is tried with several of them against one label.
    for (VnLang lang : {VnLang::ru, VnLang::en, VnLang::zhHans, VnLang::fa}) {
        const QStringList parts = threePartReport(lang);
        // An assertion, not an expectation: the loop below indexes parts[0] to parts[2].
        ASSERT_EQ(parts.size(), 3) << "the fixture's report is split in three";
        // Indexes run from 0 and shown parts from 1: i = 1 must give the label followed by " ·
        // 2/3".
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(chatDisplayText({true, parts[i], {}}, kLabel), kLabel + QStringLiteral(" · %1/3").arg(i + 1))
                << static_cast<int>(lang) << " part " << i + 1;
    }
    struct Case {
        bool mine;
        QString text;
        QString shown;
    };
    // A marker line of the report gives the bare label, and a part header alone on the first line
    // gives the label with its numbers. The near misses stay as typed: the end marker not preceded
    // by a line break, text after the header on its line, extra words inside the brackets, a
    // header later in the line. A message that is not the user's stays whole even with both marks
    // in it.
    const Case cases[] = {
        {true, QStringLiteral("📋 Diagnostics\nApp: 1\n--- app diag ---\nline"), kLabel},
        {true, QStringLiteral("tail of a report\n--- end ---"), kLabel},
        {true, QStringLiteral("--- end --- without a line break before it"),
         QStringLiteral("--- end --- without a line break before it")},
        {true, QStringLiteral("[часть 2/3]\nrest"), kLabel + QStringLiteral(" · 2/3")},
        {true, QStringLiteral("[2/3] on the same line"), QStringLiteral("[2/3] on the same line")},
        {true, QStringLiteral("[part 1/2 and 3]\nx"), QStringLiteral("[part 1/2 and 3]\nx")},
        {true, QStringLiteral("My order [1/2]\nis late"), QStringLiteral("My order [1/2]\nis late")},
        {false, QStringLiteral("[part 1/2]\n--- app diag ---"), QStringLiteral("[part 1/2]\n--- app diag ---")},
        {true, QStringLiteral("Hello"), QStringLiteral("Hello")},
    };
    for (const Case& c : cases) EXPECT_EQ(chatDisplayText({c.mine, c.text, {}}, kLabel), c.shown) << c.text.toStdString();
}

TEST(SupportChatRules, TheListIsNearItsEndWithinEightyPixels) {
    struct Case {
        // Empty when there is no scroll position to judge by, which counts as near the end.
        std::optional<ChatScroll> scroll;
        bool near;
    };
    // The distance is the second number less the first, and the limit belongs to "near": 500 - 420
    // = 80 passes, 500 - 419.5 = 80.5 does not, and 81 - 0 = 81 does not. A list with nothing to
    // scroll, {0, 0}, is at its end.
    for (const Case& c : {Case{std::nullopt, true}, Case{ChatScroll{420, 500}, true}, Case{ChatScroll{419.5, 500}, false},
                          Case{ChatScroll{0, 0}, true}, Case{ChatScroll{0, 81}, false}, Case{ChatScroll{500, 500}, true}})
        EXPECT_EQ(chatNearEnd(c.scroll), c.near) << (c.scroll ? c.scroll->offset : -1);
}

TEST(SupportChatRules, OnlyALoadBegunAfterTheConfirmationTakesAnEntry) {
    const SupportChatItem item{true, QStringLiteral("x"), {}};
    // The entries share one item, so only the keys, the last numbers, tell them apart. The middle
    // value is the load mark taken at confirmation, empty while unconfirmed. For load 5 the marks
    // 4 and 3 are lower, so keys 2 and 4 go; mark 5 is not lower, so key 3 stays, because that
    // load may have been answered before the message arrived.
    const QList<SupportPendingItem> pending = {{item, std::nullopt, 1}, {item, 4, 2}, {item, 5, 3}, {item, 3, 4}};
    QList<quint64> kept;
    for (const auto& p : pendingAfterLoad(pending, 5)) kept << p.key;
    EXPECT_EQ(kept, (QList<quint64>{1, 3})) << "unconfirmed and confirmed during load 5 stay";
}

TEST(SupportChatRules, ImagesAreKeptByAttachmentIdAndFetchedOnce) {
    SupportImageCache cache;
    QStringList fetched;
    QHash<QString, QByteArray> server = {{"https://cdn/t.jpg", "thumb"}, {"https://cdn/f.jpg", "full"}};
    // Notes each address before looking it up, so failed fetches are counted too. The captures
    // live in the lambda object and not in the coroutine's frame, so `fetch` has to outlive the
    // tasks it starts; the address is taken by value, so the frame owns its copy.
    const SupportImageFetch fetch = [&](QString address) -> QCoro::Task<std::optional<QByteArray>> {
        fetched << address;
        if (!server.contains(address)) co_return std::nullopt;
        co_return server.value(address);
    };
    // The fields are the id, the full image's address and the optional thumbnail's address. Three
    // of the four share one full address, which shows whether images are kept by id or by address.
    const SupportAttachment both{QStringLiteral("a1"), QStringLiteral("https://cdn/f.jpg"), QStringLiteral("https://cdn/t.jpg")};
    const SupportAttachment noThumb{QStringLiteral("a2"), QStringLiteral("https://cdn/f.jpg"), std::nullopt};
    const SupportAttachment noId{QString(), QStringLiteral("https://cdn/f.jpg"), std::nullopt};
    const SupportAttachment gone{QStringLiteral("a3"), QStringLiteral("https://cdn/expired.jpg"), std::nullopt};

    // The flag asks for the full image. The two sizes of one attachment are separate entries, so
    // the second call must fetch again and not return the thumbnail.
    EXPECT_EQ(test::runTask(loadSupportImage(both, false, fetch, &cache)), QByteArray("thumb"));
    EXPECT_EQ(test::runTask(loadSupportImage(both, true, fetch, &cache)), QByteArray("full"));
    // With no thumbnail address the small view falls back to the full one.
    EXPECT_EQ(test::runTask(loadSupportImage(noThumb, false, fetch, &cache)), QByteArray("full"));
    EXPECT_EQ(test::runTask(loadSupportImage(noId, false, fetch, &cache)), QByteArray("full"));
    EXPECT_EQ(test::runTask(loadSupportImage(gone, false, fetch, &cache)), std::nullopt);
    // f.jpg appears three times, for a1, a2 and the attachment without an id: a kept image is not
    // shared between ids even when the address is the same.
    EXPECT_EQ(fetched, (QStringList{"https://cdn/t.jpg", "https://cdn/f.jpg", "https://cdn/f.jpg", "https://cdn/f.jpg",
                                    "https://cdn/expired.jpg"}));

    // Kept images stay on show after their addresses have expired; one without an id is fetched anew.
    server.clear();
    // Only the fetches of the second round are to be counted below.
    fetched.clear();
    EXPECT_EQ(test::runTask(loadSupportImage(both, false, fetch, &cache)), QByteArray("thumb"));
    EXPECT_EQ(test::runTask(loadSupportImage(both, true, fetch, &cache)), QByteArray("full"));
    EXPECT_EQ(test::runTask(loadSupportImage(noThumb, false, fetch, &cache)), QByteArray("full"));
    EXPECT_EQ(test::runTask(loadSupportImage(noId, false, fetch, &cache)), std::nullopt);
    // The one fetch is for the attachment without an id; the other three calls were answered from
    // the cache without trying their dead addresses.
    EXPECT_EQ(fetched, QStringList{"https://cdn/f.jpg"});
    // The cache key is the id with the size after a colon.
    EXPECT_EQ(cache.find(QStringLiteral("a1:full")), QByteArray("full"));
    // The two loads without an id must not have left an image under an empty key, where other such
    // attachments would find it.
    EXPECT_EQ(cache.find(QString()), std::nullopt);
}

TEST(SupportChatRules, APickedPhotoIsScaledToFitAndWrittenAsJpegOrPng) {
    QTemporaryDir in, out;
    // QImage::save picks the format from the name's suffix, so the name decides what the source
    // file is.
    const auto write = [&](const QString& name, const QImage& image) {
        const QString path = in.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    };
    QImage wide(4000, 1000, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    QImage seeThrough(300, 200, QImage::Format_ARGB32);
    seeThrough.fill(Qt::transparent);
    // It has an alpha channel but no see-through pixel, so it must become a JPEG like the plain
    // picture: the pixels decide, not the pixel format.
    QImage opaqueAlpha(2400, 2400, QImage::Format_ARGB32);
    opaqueAlpha.fill(QColor(10, 20, 30, 255));
    // The name says JPEG but the content is text, so judging by the suffix alone would let it
    // through.
    QFile text(in.filePath("notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image at all");
    text.close();

    struct Case {
        QString source;
        const char* format;  // none: refused
        QSize size;
    };
    // The longer side is brought down to 2000 with the proportions kept: 4000 × 1000 becomes 2000
    // × 500, and 2400 × 2400 becomes 2000 × 2000. The 300 × 200 picture is not enlarged, and stays
    // PNG because JPEG has no transparency.
    const Case cases[] = {
        {write("wide.png", wide), "jpeg", QSize(2000, 500)},
        {write("clear.png", seeThrough), "png", QSize(300, 200)},
        {write("opaque.png", opaqueAlpha), "jpeg", QSize(2000, 2000)},
        {in.filePath("notes.jpg"), nullptr, {}},
        {in.filePath("missing.jpg"), nullptr, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new base name for each case keeps one result from overwriting another in the shared
        // output folder.
        const Expected<QString> made = prepareSupportPhoto(c.source, out.path(), QStringLiteral("p%1").arg(++n));
        ASSERT_EQ(made.hasValue(), c.format != nullptr) << c.source.toStdString();
        if (!made) continue;
        // Reads the written file back, so format and size are those of the upload and not of the
        // image in memory.
        QImageReader reader(*made);
        EXPECT_EQ(reader.format(), QByteArray(c.format)) << made->toStdString();
        EXPECT_EQ(reader.size(), c.size);
    }
}

TEST(SupportChatRules, TheFullViewZoomsWithinLimitsAndPansOnlyWhereTheImageOverfills) {
    const QSizeF box(400, 800), image(1000, 500);  // fitted: 400 × 200
    // The fit takes the smaller scale: min(400/1000, 800/500) = 0.4 gives 400 × 200, centred at y
    // = (800 - 200) / 2 = 300.
    EXPECT_EQ(imageRectIn(box, image, false), QRectF(0, 300, 400, 200));
    // Covering takes the larger scale, 1.6: 1600 × 800, centred at x = (400 - 1600) / 2 = -600.
    EXPECT_EQ(imageRectIn(box, image, true), QRectF(-600, 0, 1600, 800)) << "a thumbnail covers its box";
    // Zoom multiplies the fitted size to 800 × 400, whose centred x is -200; the pan of 50 then
    // moves it to -150.
    EXPECT_EQ(imageRectIn(box, image, false, 2, {50, 0}), QRectF(-150, 200, 800, 400));
    EXPECT_EQ(clampImagePan(box, image, 1, {30, 30}), QPointF(0, 0)) << "nothing to move at full fit";
    // The height of 400 is still less than the box's 800, so the vertical pan is dropped while the
    // horizontal one is cut to its limit.
    EXPECT_EQ(clampImagePan(box, image, 2, {500, 30}), QPointF(200, 0)) << "800 wide in 400: 200 each way";
    // At zoom 5 the image is 2000 × 1000, so the limits are (2000 - 400) / 2 = 800 across and
    // (1000 - 800) / 2 = 100 down; signs are kept.
    EXPECT_EQ(clampImagePan(box, image, 5, {-5000, 5000}), QPointF(-800, 100));
    EXPECT_EQ(clampImageZoom(0.5), 1);
    EXPECT_EQ(clampImageZoom(9), 5);

    SupportImageView view;
    view.setSize(box);
    // The view has been given no image here, and its keys must still be taken, arrows included
    // when there is nothing to pan.
    for (int key : {Qt::Key_Plus, Qt::Key_Equal, Qt::Key_Minus, Qt::Key_0, Qt::Key_Left, Qt::Key_Down})
        EXPECT_TRUE(view.handleKey(key)) << key;
    EXPECT_FALSE(view.handleKey(Qt::Key_A));
    // Twenty steps are more than the range needs, so the zoom must stop exactly on the limit and
    // not merely close to it.
    for (int i = 0; i < 20; ++i) view.zoomIn();
    EXPECT_EQ(view.zoom(), kImageMaxZoom);
    for (int i = 0; i < 20; ++i) view.zoomOut();
    EXPECT_EQ(view.zoom(), kImageMinZoom);
}
