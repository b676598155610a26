#pragma once
// The screenshot tool's stand-ins for the repair sheet, the first-run tip and the network check,
// from the fixture's "repair": {"progress": {"stage", "step", "steps", "detail", "result"},
// "countries": [{"title", "code", "lockedOnly", "plan"}], "lockedCountries": n}, "tour": true, and
// "netCheck": {"step": "steps" | "ok" | "limited", "quota": {...}}. The models are the root
// context's "repairModel" and "netCheckModel".
#include <QJsonObject>
#include <memory>

class QQmlEngine;

namespace vornak {

class RepairFixture {
public:
    explicit RepairFixture(const QJsonObject& fixture);
    ~RepairFixture();
    void expose(QQmlEngine& engine);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace vornak
