#pragma once
// A list model of rows that each carry a stable "id": a new set of rows keeps the rows whose
// identities match from either end in place (only their changed values are signalled) and
// removes and inserts the middle, so the list keeps its scroll position and its delegates'
// state across rebuilds.
#include "common/LibraryExport.h"
#include <QAbstractListModel>
#include <QByteArrayList>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_SCREENS_EXPORT KeyedRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its screen's model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // The roles are the rows' keys, in this order.
    explicit KeyedRowsModel(QByteArrayList roles, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(rows_.size()); }
    const QList<QVariantMap>& rows() const { return rows_; }
    Q_INVOKABLE QVariantMap get(int row) const { return row >= 0 && row < rows_.size() ? rows_[row] : QVariantMap{}; }

    void setRows(QList<QVariantMap> rows);

signals:
    void countChanged();

private:
    QByteArrayList roles_;
    QList<QVariantMap> rows_;
};

}  // namespace vornak
