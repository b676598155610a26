#pragma once
// The places tried during one start, counted by display label: several entries of one place count
// once, which is what the home screen's "tried" figure means to a person.
#include <QSet>
#include <QString>

namespace vornak {

class TriedEntries {
public:
    // False for the empty label and for a label already tried.
    bool add(const QString& label);
    int count() const { return int(labels_.size()); }
    // False when there was nothing to clear.
    bool clear();
    bool contains(const QString& label) const { return labels_.contains(label); }

private:
    QSet<QString> labels_;
};

}  // namespace vornak
