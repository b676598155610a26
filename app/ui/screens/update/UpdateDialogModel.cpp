/*
 * Holds the data of the update dialog and carries out its buttons. setParams unpacks the route's
 * value for setUpdate, which stores the update and its cleaned notes together and then emits
 * changed, so the two always belong to the same release. skip and install do their work with the
 * stored update around closing the dialog through Navigator, and since closing may take the model
 * with it, whatever is needed later is copied first. releaseNotesForDisplay parses the notes into
 * a document, edits that and writes Markdown again.
 */
#include "ui/screens/update/UpdateDialogModel.h"

#include "common/Async.h"
#include "connect/AppStateStore.h"
#include "connect/UpdateBanner.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/RouteParams.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace vornak {

bool updateDialogButtonsInRow(qreal barWidth) { return barWidth >= 460; }

// A window 800 high gives 336; one of 300 would give 126 and is raised to 160, and one of 1200
// would give 504 and is cut to 420.
qreal updateNotesMaxHeight(qreal windowHeight) { return std::clamp(windowHeight * 0.42, 160.0, 420.0); }

QString releaseNotesForDisplay(const QString& notes) {
    if (notes.trimmed().isEmpty()) return {};
    // HTML in the notes is taken as plain text: its tags would fetch pictures, and Qt's Markdown
    // drops everything after an inline tag.
    QTextDocument document;
    document.setMarkdown(
        notes, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    // Markdown's pictures become image fragments: take them all out before anything lays the text
    // out (which would load them).
    QList<std::pair<int, int>> pictures;
    // This pass only notes the positions. Removing text while walking would change the blocks and
    // fragments that the iterators stand on.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (const QTextFragment fragment = it.fragment();
                fragment.isValid() && fragment.charFormat().isImageFormat())
                pictures.append({fragment.position(), fragment.length()});
    QTextCursor cursor(&document);
    // Goes from the last picture to the first, so a removal never shifts a position still to be
    // used. With pictures at 5 and 20, taking out 20 leaves 5 valid; the other way round, the
    // second would have moved to 19.
    for (auto it = pictures.crbegin(); it != pictures.crend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    // The page renders the result as Markdown again, with HTML: a "<" left in the text stays text.
    QString markdown = document.toMarkdown().trimmed();
    markdown.replace(QLatin1Char('<'), QStringLiteral("\\<"));
    return markdown;
}

std::function<UpdateDialogServices()>& UpdateDialogServices::provider() {
    static std::function<UpdateDialogServices()> installed;
    return installed;
}

UpdateDialogServices UpdateDialogServices::current() {
    const auto& installed = provider();
    return installed ? installed() : UpdateDialogServices{};
}

UpdateDialogModel::UpdateDialogModel(QObject* parent) : UpdateDialogModel(UpdateDialogServices::current(), parent) {}

// After this constructor the three functions below can be called without a check.
// services_.install may stay empty, because installUpdateOrOpenBrowser chooses its own defaults.
UpdateDialogModel::UpdateDialogModel(UpdateDialogServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    if (!services_.skipVersion)
        services_.skipVersion = [](const AppUpdateInfo& info) { UpdateService::instance().skipVersion(info); };
    if (!services_.setAvailableUpdate)
        services_.setAvailableUpdate = [](const std::optional<AppUpdateInfo>& update) {
            AppStateStore::instance().setAvailableUpdate(update);
        };
    if (!services_.openLink) services_.openLink = openUpdateAddress;
}

QVariant UpdateDialogModel::params() const {
    return update_ ? QVariant::fromValue(AppUpdateDialogParams{*update_}) : QVariant();
}

void UpdateDialogModel::setParams(const QVariant& params) {
    // Only the exact type is taken. An empty or foreign value, such as an undefined from QML,
    // leaves the present update and notes as they are.
    if (params.metaType() != QMetaType::fromType<AppUpdateDialogParams>()) return;
    setUpdate(params.value<AppUpdateDialogParams>().info);
}

void UpdateDialogModel::setUpdate(const AppUpdateInfo& update) {
    update_ = update;
    // Converted once for each update, so reading the notes property costs no parsing.
    notes_ = releaseNotesForDisplay(update.notes);
    emit changed();
}

void UpdateDialogModel::later(QQuickItem* inside) { Navigator::closeEntry(inside); }

void UpdateDialogModel::skip(QQuickItem* inside) {
    // The services called below may set off reactions that destroy the item; the guarded pointer
    // is then null and nothing is closed. Without an update the dialog still closes.
    QPointer<QQuickItem> shown(inside);
    if (update_) {
        // The skip comes before the update is withdrawn, so code that reacts to the withdrawal
        // runs after the version was handed over for storing.
        services_.skipVersion(*update_);
        services_.setAvailableUpdate(std::nullopt);
    }
    if (shown) Navigator::closeEntry(shown);
}

void UpdateDialogModel::install(QQuickItem* inside) {
    if (!update_) return;
    // The message bar of the screen underneath, looked up while the dialog still stands over it.
    InstallMessageBar bar = windowMessageBar(inside);
    // Copies, because closing the entry may destroy this model and its members with it.
    const AppUpdateInfo update = *update_;
    const UpdateInstallParts parts = services_.install;
    // The install started next gets two empty callbacks: its outcome is shown without asking
    // whether a screen still stands, and an exception is reported to nobody beyond the message for
    // a failed download.
    Navigator::closeEntry(inside);
    // The install outlives the dialog: nothing of the dialog is touched once it has closed.
    detach(installWithMessages(parts, update, std::move(bar), {}, {}));
}

void UpdateDialogModel::openLink(const QString& address) const { (void)openUpdateLink(address, services_.openLink); }

// The colour is written into the document's own formatting, so it has to be applied again whenever
// the text is set anew.
void UpdateDialogModel::colorLinks(QQuickTextDocument* document, const QColor& color) const {
    QTextDocument* text = document ? document->textDocument() : nullptr;
    if (!text) return;
    QTextCharFormat painted;
    painted.setForeground(color);
    QTextCursor cursor(text);
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (const QTextFragment fragment = it.fragment(); fragment.isValid() && fragment.charFormat().isAnchor()) {
                // Setting the start and then moving with KeepAnchor selects exactly this fragment.
                // The merge changes the foreground alone, so the link keeps its address and its
                // other formatting.
                cursor.setPosition(fragment.position());
                cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(painted);
            }
}

}  // namespace vornak
