#pragma once
// The update dialog (`UpdateDialogModel` in QML) of the route "/app-update": the two versions, the
// release notes, and its three ways out: later (nothing changes), skip this version for good, or
// install, which closes the dialog first and reports in the message bar of the screen underneath.
#include "common/LibraryExport.h"
#include "backend/AppUpdateInfo.h"
#include "ui/screens/update/UpdateInstallFlow.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace vornak {

// The buttons stand in one row from a bar 460 wide, else one under another with "Later" on top.
bool updateDialogButtonsInRow(qreal barWidth);
// The notes box's greatest height: 0.42 of the window's height, kept within 160 … 420.
qreal updateNotesMaxHeight(qreal windowHeight);
// The release notes as the dialog renders them: the Markdown with every picture taken out (a
// picture's address is never fetched, nor shown), empty for notes that are blank.
QString releaseNotesForDisplay(const QString& notes);

struct UpdateDialogServices {
    // Stores the skipped version; none: the update service's.
    std::function<void(const AppUpdateInfo&)> skipVersion;
    // None: the process's app state.
    std::function<void(const std::optional<AppUpdateInfo>&)> setAvailableUpdate;
    UpdateInstallParts install;
    // The opener of the notes' links; none: the installed update opener.
    std::function<bool(const QUrl&)> openLink;

    static UpdateDialogServices current();
    // Installed by tests and the screenshot tool (empty: the process's services).
    static std::function<UpdateDialogServices()>& provider();
};

class VORNAK_SCREENS_EXPORT UpdateDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The route's `AppUpdateDialogParams`.
    Q_PROPERTY(QVariant params READ params WRITE setParams NOTIFY changed)
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(bool hasNotes READ hasNotes NOTIFY changed)

public:
    explicit UpdateDialogModel(QObject* parent = nullptr);
    explicit UpdateDialogModel(UpdateDialogServices services, QObject* parent = nullptr);

    QVariant params() const;
    void setParams(const QVariant& params);
    void setUpdate(const AppUpdateInfo& update);
    const std::optional<AppUpdateInfo>& update() const { return update_; }
    QString currentVersion() const { return update_ ? update_->currentVersion : QString(); }
    QString version() const { return update_ ? update_->version : QString(); }
    QString notes() const { return notes_; }
    bool hasNotes() const { return !notes_.isEmpty(); }

    Q_INVOKABLE bool buttonsInRow(qreal barWidth) const { return updateDialogButtonsInRow(barWidth); }
    Q_INVOKABLE qreal notesMaxHeight(qreal windowHeight) const { return updateNotesMaxHeight(windowHeight); }

    // Each closes the dialog that holds `inside`.
    Q_INVOKABLE void later(QQuickItem* inside);
    Q_INVOKABLE void skip(QQuickItem* inside);
    Q_INVOKABLE void install(QQuickItem* inside);
    // A link of the notes; an address that does not parse, or does not open, is dropped.
    Q_INVOKABLE void openLink(const QString& address) const;
    // Paints the links of the notes as shown in `document` in `color` (Qt's Markdown gives them the
    // platform's link colour, unreadable on the dark theme).
    Q_INVOKABLE void colorLinks(QQuickTextDocument* document, const QColor& color) const;

signals:
    void changed();

private:
    UpdateDialogServices services_;
    std::optional<AppUpdateInfo> update_;
    QString notes_;
};

}  // namespace vornak
