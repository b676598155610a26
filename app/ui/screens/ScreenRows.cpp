#include "ui/screens/ScreenRows.h"

namespace vornak {
namespace {
const QString kKey = QStringLiteral("key");
}  // namespace

ScreenRows::ScreenRows(QStringList roles, QObject* parent) : QAbstractListModel(parent), roles_(std::move(roles)) {
    if (!roles_.contains(kKey)) roles_.prepend(kKey);
}

int ScreenRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ScreenRows::data(const QModelIndex& index, int role) const {
    const int at = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= rows_.size() || at < 0 || at >= roles_.size()) return {};
    return rows_[index.row()].value(roles_[at]);
}

QHash<int, QByteArray> ScreenRows::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < roles_.size(); ++i) names.insert(Qt::UserRole + 1 + i, roles_[i].toUtf8());
    return names;
}

void ScreenRows::replace(const QList<QVariantMap>& rows) {
    qsizetype same = 0;
    while (same < rows_.size() && same < rows.size() && rows_[same].value(kKey) == rows[same].value(kKey)) ++same;
    for (qsizetype i = 0; i < same; ++i) {
        if (rows_[i] == rows[i]) continue;
        rows_[i] = rows[i];
        const QModelIndex at = index(static_cast<int>(i));
        emit dataChanged(at, at);
    }
    const qsizetype before = rows_.size();
    if (same < rows_.size()) {
        beginRemoveRows({}, static_cast<int>(same), static_cast<int>(rows_.size() - 1));
        rows_.resize(same);
        endRemoveRows();
    }
    if (same < rows.size()) {
        beginInsertRows({}, static_cast<int>(same), static_cast<int>(rows.size() - 1));
        rows_ = rows;
        endInsertRows();
    }
    if (rows_.size() != before) emit countChanged();
}

}  // namespace vornak
