#pragma once
// A list view's rows, each a map of role name to value with a "key" that tells the rows apart. A
// new list changes only what differs: rows whose key stays in place are updated where they
// stand, and only the rows after the first changed key are removed and inserted anew. So a list's
// delegates, their animations and the list's scroll position survive updates.
#include "common/LibraryExport.h"
#include <QAbstractListModel>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_SCREENS_EXPORT ScreenRows : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // The roles the delegates read; "key" is one of them whatever the list.
    explicit ScreenRows(QStringList roles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void replace(const QList<QVariantMap>& rows);
    const QList<QVariantMap>& rows() const { return rows_; }
    int count() const { return static_cast<int>(rows_.size()); }

signals:
    void countChanged();

private:
    QStringList roles_;
    QList<QVariantMap> rows_;
};

}  // namespace vornak
