#pragma once
// The support chat page: the inbox's conversation followed by the messages sent from this page
// that no load has brought back yet, the composer, one picked photo, and the sends of a text, the
// photo and the diagnostics report, one at a time. The QML page only binds; every rule is here.
// After every wait the page first asks whether it is still open and drops the answer when not.
#include "common/LibraryExport.h"
#include "common/Async.h"
#include "common/Observable.h"
#include "ui/screens/support/PageMessageBar.h"
#include "ui/screens/ScreenRows.h"
#include "ui/screens/support/SupportChatRules.h"
#include "ui/screens/support/SupportChatServices.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace vornak {

class VORNAK_SCREENS_EXPORT SupportChatModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The first load has not ended: the spinner.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // A text, photo or diagnostics send is running.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The list's rows: "mine", "text" (as shown) and "attachments" (maps "id", "url", "thumbUrl").
    Q_PROPERTY(vornak::ScreenRows* rows READ rowsModel CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // The picked photo, made ready for the upload (a local path); empty without one.
    Q_PROPERTY(QString photoPath READ photoPath NOTIFY changed)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY changed)
    Q_PROPERTY(QString composer READ composer WRITE setComposer NOTIFY composerChanged)
    Q_PROPERTY(QStringList quickReplies READ quickReplies CONSTANT)
    // The page's message bar.
    Q_PROPERTY(vornak::PageMessageBar* messageBar READ messageBar CONSTANT)

public:
    explicit SupportChatModel(QObject* parent = nullptr);
    explicit SupportChatModel(SupportChatServices services, QObject* parent = nullptr);
    ~SupportChatModel() override;

    // Opening: shows the inbox's state, follows it and starts the first load.
    Q_INVOKABLE void open();
    // Closing: nothing that ends later changes the page; the pending entries go with it.
    Q_INVOKABLE void close();
    bool isOpen() const { return open_; }

    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    const QList<SupportChatItem>& items() const { return items_; }
    const QList<SupportPendingItem>& pending() const { return pending_; }
    // What the list shows: the items, then every pending entry's.
    QList<SupportChatItem> shownItems() const;
    ScreenRows* rowsModel() { return &rows_; }
    const QList<QVariantMap>& rows() const { return rows_.rows(); }
    bool empty() const { return items_.isEmpty() && pending_.isEmpty(); }
    QString photoPath() const { return photoPath_; }
    bool hasPhoto() const { return !photoPath_.isEmpty(); }
    QString composer() const { return composer_; }
    void setComposer(const QString& text);
    QStringList quickReplies() const;
    PageMessageBar* messageBar() { return &bar_; }

    // The list's scroll position, as the page reports it; none while it has none.
    Q_INVOKABLE void setScroll(bool known, qreal offset, qreal maxExtent);

    // The composer's submit action (and the send button without a photo).
    Q_INVOKABLE void send();
    // The send button: the photo when one is picked, else the text.
    Q_INVOKABLE void sendButton();
    Q_INVOKABLE void sendPhoto();
    Q_INVOKABLE void sendDiagnostics();
    // A quick reply's chip: exactly its text into the composer, the caret at its end.
    Q_INVOKABLE void useQuickReply(const QString& text);
    // The picker's file (a local path or file address); it becomes the photo once made ready.
    Q_INVOKABLE void attachPhoto(const QString& file);
    // The picker could not pick (no camera, a failed capture).
    Q_INVOKABLE void photoPickFailed();
    Q_INVOKABLE void clearPhoto();

    // The flows themselves, for callers that wait for their end.
    QCoro::Task<> refreshNow();
    QCoro::Task<> sendText(QString text);
    QCoro::Task<> sendPhotoNow();
    QCoro::Task<> sendDiagnosticsNow();
    QCoro::Task<> attachPhotoNow(QString file);

signals:
    void changed();
    void composerChanged();
    // The composer's text was replaced from here (the page moves the caret to its end).
    void composerReplaced();
    // After the next frame the list scrolls to its end.
    void scrollToEndRequested();

private:
    void applyInbox(const SupportInboxState& state, bool initial);
    // Tells the page and refreshes the rows.
    void update();
    void replaceComposer(const QString& text);
    void confirm(quint64 key);
    void removePending(quint64 key);
    SupportPendingItem newPending(SupportChatItem item);
    void showRetry(const QString& text, std::function<void()> retry);
    std::shared_ptr<const UiStrings> strings() const;

    SupportChatServices services_;
    bool open_ = false;
    bool loading_ = true;
    bool busy_ = false;
    QList<SupportChatItem> items_;
    QList<SupportPendingItem> pending_;
    quint64 nextKey_ = 0;
    QString composer_;
    QString photoPath_;
    std::optional<ChatScroll> scroll_;
    std::unique_ptr<QTemporaryDir> photoDir_;
    int photoSerial_ = 0;
    PageMessageBar bar_;
    ScreenRows rows_{QStringList{QStringLiteral("mine"), QStringLiteral("text"), QStringLiteral("attachments")}};
    Subscription inboxStates_;
    LifetimeGuard page_;
};

}  // namespace vornak
