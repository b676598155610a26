#include "common/Observable.h"
#include "support/TestSupport.h"

#include <QString>
#include <gtest/gtest.h>

using namespace vornak;

// Awaiting a value that already satisfies the predicate must leave the held value in place.
TEST(ObservableValueTest, WaitForASatisfiedValueKeepsTheValue) {
    ObservableValue<QString> v(QStringLiteral("ready"));
    auto got = QCoro::waitFor(v.waitFor([](const QString& s) { return !s.isEmpty(); }));
    EXPECT_EQ(got, std::optional<QString>(QStringLiteral("ready")));
    EXPECT_EQ(v.value(), QStringLiteral("ready"));
}
