#pragma once
// The residence screen's state: what is stored and hinted, the search, and the save of a tapped row.
#include "common/LibraryExport.h"
#include "common/Async.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

namespace vornak {

class VORNAK_SCREENS_EXPORT ResidenceScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString stored READ stored NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    // Pushed over the settings (back button, no first-run note) rather than the only page.
    Q_PROPERTY(bool canPop READ canPop WRITE setCanPop NOTIFY changed)
    // Rows as maps: "kind" (russia, country, other, noMatch), "code", "name", "selected", "divider"
    // (a line along the top edge between two unmarked country rows).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

public:
    static constexpr qint64 kSyncWaitMs = 20000;

    explicit ResidenceScreenState(QObject* parent = nullptr);
    ~ResidenceScreenState() override;

    QString stored() const { return stored_; }
    QString hint() const { return hint_; }
    QString query() const { return query_; }
    void setQuery(const QString& query);
    bool saving() const { return saving_; }
    bool canPop() const { return canPop_; }
    void setCanPop(bool canPop);
    QVariantList rows() const;
    QString subtitle() const;

    // Reads the hint at once and the stored country in the background.
    Q_INVOKABLE void start();
    // The first-run note shows only while the on-screen keyboard takes no room.
    Q_INVOKABLE bool showsFirstRunNote(double keyboardInset) const { return !canPop_ && keyboardInset <= 0; }
    Q_INVOKABLE void save(const QString& code);

signals:
    void changed();
    void toastRequested(const QString& message);

private:
    QCoro::Task<> readStored();
    QCoro::Task<> runSave(QString code);

    QString stored_;
    QString hint_;
    QString query_;
    bool saving_ = false;
    bool canPop_ = false;
    LifetimeGuard guard_;
};

}  // namespace vornak
