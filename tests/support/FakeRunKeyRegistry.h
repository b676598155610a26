#pragma once
// The Run key in memory; reads and deletes can be told to fail with a given text.
#include "entry/RunKeyRegistry.h"

#include <QMap>

namespace vornak::test {

class FakeRunKeyRegistry final : public RunKeyRegistry {
public:
    QMap<QString, QString> values;
    std::optional<QString> readFailure;
    std::optional<QString> deleteFailure;
    int deletes = 0;

    Expected<std::optional<QString>> readRunValue(const QString& name) override {
        if (readFailure) return failure(*readFailure);
        if (!values.contains(name)) return std::optional<QString>{};
        return std::optional<QString>{values.value(name)};
    }
    Status deleteRunValue(const QString& name) override {
        ++deletes;
        if (deleteFailure) return failure(*deleteFailure);
        values.remove(name);
        return {};
    }
};

}  // namespace vornak::test
