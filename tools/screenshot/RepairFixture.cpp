/*
 * Builds the models for the repair panel and the network check and hands them to QML as context
 * properties. The constructor makes each model only if the fixture has its key, and expose() then
 * passes raw pointers, null for a model that wasn't made. Parts keeps ownership, so the fixture
 * must outlive the QML that uses them.
 */
#include "RepairFixture.h"

#include "FixtureListController.h"
#include "connect/FirstRunTip.h"
#include "connect/HomeController.h"
#include "health/repair/HomeRepair.h"
#include "ui/screens/home/NoticeRulesObject.h"
#include "ui/screens/home/RepairPanelModel.h"
#include "ui/screens/onboarding/NetCheckPageModel.h"

#include <QJsonArray>
#include <QQmlContext>
#include <QQmlEngine>

namespace vornak {
namespace {

// Gives the fixture a public way to set the progress held by the base class.
class FixtureRepairSlot : public RepairProgressSlot {
public:
    void publish(std::optional<FixProgress> p) { fixProgress_.set(std::move(p)); }
};

// Looks an enum value up by its exact, case-sensitive member name. An unknown name gives an empty
// result, and the caller picks the fallback.
template <typename E>
std::optional<E> memberOf(const QString& name) {
    for (const auto& m : EnumTraits<E>::members)
        if (QString::fromUtf8(m.name.data(), qsizetype(m.name.size())) == name) return m.value;
    return std::nullopt;
}

}  // namespace

// The slot and the controller are declared before the models built on them. Members are destroyed
// in reverse, so each model goes before the one it was given.
struct RepairFixture::Parts {
    std::shared_ptr<FixtureRepairSlot> slot = std::make_shared<FixtureRepairSlot>();
    std::unique_ptr<RepairPanelModel> repair;
    FixtureListController controller;
    std::unique_ptr<NetCheckPageModel> netCheck;
    QVariantMap quota;
};

RepairFixture::RepairFixture(const QJsonObject& fixture) : parts_(std::make_unique<Parts>()) {
    if (fixture.contains(QLatin1String("repair"))) {
        const QJsonObject repair = fixture.value(QLatin1String("repair")).toObject();
        const QJsonObject p = repair.value(QLatin1String("progress")).toObject();
        FixProgress progress;
        // An unknown or missing stage falls back to checking, while an unknown result below stays
        // unset.
        progress.stage = memberOf<FixStage>(p.value(QLatin1String("stage")).toString()).value_or(FixStage::checking);
        progress.step = p.value(QLatin1String("step")).toInt();
        progress.steps = p.value(QLatin1String("steps")).toInt();
        if (p.contains(QLatin1String("detail"))) progress.detail = p.value(QLatin1String("detail")).toString();
        if (p.contains(QLatin1String("result")))
            progress.result = memberOf<FixResult>(p.value(QLatin1String("result")).toString());
        // Published before the panel model is built, so the slot already holds the progress when
        // the model receives it.
        parts_->slot->publish(progress);
        FreeUpsellInput input;
        for (const QJsonValue& v : repair.value(QLatin1String("countries")).toArray()) {
            const QJsonObject c = v.toObject();
            // An empty or missing code becomes no code at all, not an empty string.
            const QString code = c.value(QLatin1String("code")).toString();
            input.countries << UpsellCountry{c.value(QLatin1String("title")).toString(),
                                             code.isEmpty() ? std::nullopt : std::optional(code),
                                             c.value(QLatin1String("lockedOnly")).toBool(),
                                             c.value(QLatin1String("plan")).toString()};
        }
        input.lockedCountryCount = repair.value(QLatin1String("lockedCountries")).toInt();
        RepairPanelModel::Links links;
        // Captured by value, because input is a local that ends with this block.
        links.upsellInput = [input] { return input; };
        parts_->repair = std::make_unique<RepairPanelModel>(parts_->slot, std::move(links));
    }
    if (fixture.value(QLatin1String("tour")).toBool()) FirstRunTip::instance().markShown({});
    if (fixture.contains(QLatin1String("netCheck"))) {
        const QJsonObject check = fixture.value(QLatin1String("netCheck")).toObject();
        parts_->quota = check.value(QLatin1String("quota")).toObject().toVariantMap();
        NetCheckPageModel::Links links;
        // Parts lives on the heap at a fixed address, so the callback can keep this pointer and
        // read the quota at the time of each call.
        Parts* parts = parts_.get();
        links.quota = [parts] { return parts->quota; };
        links.log = [](const QString&) {};
        parts_->netCheck = std::make_unique<NetCheckPageModel>(parts_->controller, std::move(links));
        // "ok" records true and "limited" records false. Any other step, such as "steps", records
        // no answer.
        const QString step = check.value(QLatin1String("step")).toString();
        if (step == QLatin1String("ok") || step == QLatin1String("limited"))
            parts_->netCheck->recordAnswer(step == QLatin1String("ok"));
    }
}

// Defined here because the header only declares Parts, and unique_ptr needs the complete type to
// delete it.
RepairFixture::~RepairFixture() = default;

void RepairFixture::expose(QQmlEngine& engine) {
    engine.rootContext()->setContextProperty(QStringLiteral("repairModel"), parts_->repair.get());
    engine.rootContext()->setContextProperty(QStringLiteral("netCheckModel"), parts_->netCheck.get());
}

}  // namespace vornak
