/*
 * Serves rows of named values to QML and turns each new set of rows into small model changes.
 * setRows compares ids from both ends, replaces the differing middle and then signals changed
 * values in the kept rows.
 */
#include "ui/screens/countries/KeyedRowsModel.h"

namespace vornak {

namespace {
const QString kId = QStringLiteral("id");
}

KeyedRowsModel::KeyedRowsModel(QByteArrayList roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)) {}

int KeyedRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> KeyedRowsModel::roleNames() const {
    QHash<int, QByteArray> names;
    // Role numbers follow the position in roles_, starting at Qt::UserRole + 1; data() reverses
    // the same sum.
    for (int i = 0; i < roles_.size(); ++i) names.insert(Qt::UserRole + 1 + i, roles_[i]);
    return names;
}

QVariant KeyedRowsModel::data(const QModelIndex& index, int role) const {
    const int at = role - Qt::UserRole - 1;
    if (index.parent().isValid() || index.row() < 0 || index.row() >= rows_.size() || at < 0 || at >= roles_.size())
        return {};
    return rows_[index.row()].value(QString::fromLatin1(roles_[at]));
}

// From ids [a, b, c] to [a, x, c], head and tail are both 1, so only row 1 is removed and
// inserted.
void KeyedRowsModel::setRows(QList<QVariantMap> next) {
    const qsizetype oldCount = rows_.size();
    const qsizetype newCount = next.size();
    const auto sameId = [&](qsizetype o, qsizetype n) { return rows_[o].value(kId) == next[n].value(kId); };
    qsizetype head = 0;
    while (head < oldCount && head < newCount && sameId(head, head)) ++head;
    // The tail stops where the head ended, so no row is matched twice when ids repeat.
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head && sameId(oldCount - 1 - tail, newCount - 1 - tail)) ++tail;

    // Collected before rows_ is touched, but as positions in the new list, which are valid when
    // signalled at the end.
    QList<qsizetype> changed;
    for (qsizetype i = 0; i < head; ++i)
        if (rows_[i] != next[i]) changed << i;
    for (qsizetype i = 0; i < tail; ++i)
        if (rows_[oldCount - 1 - i] != next[newCount - 1 - i]) changed << newCount - 1 - i;

    if (oldCount - head - tail > 0) {
        beginRemoveRows({}, static_cast<int>(head), static_cast<int>(oldCount - tail - 1));
        rows_.remove(head, oldCount - head - tail);
        endRemoveRows();
    }
    if (newCount - head - tail > 0) {
        beginInsertRows({}, static_cast<int>(head), static_cast<int>(newCount - tail - 1));
        for (qsizetype i = head; i < newCount - tail; ++i) rows_.insert(i, next[i]);
        endInsertRows();
    }
    // The sizes already agree, so this only brings the new values into the kept rows.
    rows_ = std::move(next);
    for (const qsizetype i : changed) {
        const QModelIndex at = index(static_cast<int>(i));
        emit dataChanged(at, at);
    }
    if (oldCount != newCount) emit countChanged();
}

}  // namespace vornak
