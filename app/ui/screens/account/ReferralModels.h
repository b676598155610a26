#pragma once
// The invitation card (the user's own code with its terms, copy and share) and the sheet that
// applies somebody else's code. The card reads the session's referral record; the sheet holds
// the field's text, a busy flag and an error, and sends one code at a time.
#include "common/LibraryExport.h"
#include "backend/SessionData.h"
#include "common/Async.h"
#include "common/Observable.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace vornak {

// The code sheet over the page of `context`; true only when a code was applied with success.
QCoro::Task<bool> showReferralSheet(QQuickItem* context);

class VORNAK_SCREENS_EXPORT ReferralCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QString terms READ terms NOTIFY changed)
    Q_PROPERTY(bool canApply READ canApply NOTIFY changed)

public:
    explicit ReferralCardModel(QObject* parent = nullptr);

    bool available() const { return info_.has_value(); }
    QString code() const { return info_ ? info_->code : QString(); }
    QString description() const;
    QString terms() const;
    bool canApply() const { return info_ && info_->canApply; }
    const std::optional<ReferralInfo>& info() const { return info_; }

    // The bare code to the clipboard.
    Q_INVOKABLE void copyCode() const;
    // The invitation text to the clipboard: the code line and the link when there is one.
    Q_INVOKABLE void share() const;
    // The code sheet; after a success, waits for the session reload so the card shows fresh data.
    Q_INVOKABLE void openSheet(QQuickItem* context);
    QCoro::Task<bool> openSheetNow(QPointer<QQuickItem> context);
    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    std::optional<ReferralInfo> info_;
    Subscription sessionWatch_;
};

class VORNAK_SCREENS_EXPORT ReferralSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    // Typing stops here; a paste is read whole first (see paste).
    static constexpr int kMaxTyped = 32;

    explicit ReferralSheetState(QObject* parent = nullptr);

    QString text() const { return text_; }
    // The field's text, upper case: clears a shown error. Typing stops at 32 characters; a longer
    // text arriving at once is read whole for its code.
    void setText(const QString& text);
    bool busy() const { return busy_; }
    QString error() const { return error_; }

    // Pasted text: the code found in the whole of it goes into the field, so an invitation with
    // its link gives the code rather than its first 32 characters.
    Q_INVOKABLE void paste(const QString& pasted);
    // Reads the clipboard and pastes its text.
    Q_INVOKABLE void pasteFromClipboard();
    Q_INVOKABLE void apply();
    QCoro::Task<> applyNow();

signals:
    void changed();
    // The sheet closes with `result`.
    void closeRequested(bool result);

private:
    QString text_;
    bool busy_ = false;
    QString error_;
    LifetimeGuard lifetime_;
};

}  // namespace vornak
