#pragma once
// What the plan screens' tests share: a router that records where the screens send the person.
#include "ui/shell/Router.h"

#include <QStringList>

namespace vornak::test {

class RecordingPlanRouter final : public Router {
public:
    void go(const QString& path, const QVariant&) override { calls << QStringLiteral("go ") + path; }
    void push(const QString& path, const QVariant&) override { calls << QStringLiteral("push ") + path; }
    bool canPop() const override { return true; }
    bool pop() override {
        calls << QStringLiteral("pop");
        return true;
    }
    void closeAllSheets(QQuickItem*) override {}
    QString location() const override { return {}; }
    QStringList calls;
};

}  // namespace vornak::test
