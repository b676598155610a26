#include "ui/screens/home/RepairPanelModel.h"

#include "connect/HomeController.h"
#include "health/repair/HomeRepair.h"
#include "i18n/UiStrings.h"

namespace vornak {

RepairPanelModel::RepairPanelModel(std::shared_ptr<RepairProgressSlot> slot, Links links, QObject* parent)
    : QObject(parent), slot_(std::move(slot)), links_(std::move(links)) {
    if (!slot_) return;
    progress_ = slot_->progress();
    subscription_ = slot_->subscribeProgress([this](const std::optional<FixProgress>& p) { onProgress(p); });
}

RepairPanelModel::~RepairPanelModel() = default;

void RepairPanelModel::onProgress(const std::optional<FixProgress>& progress) {
    if (progress == progress_) return;
    const bool upsellBefore = repairViewOf(progress_) == RepairView::upsell;
    progress_ = progress;
    emit changed();
    if ((repairViewOf(progress_) == RepairView::upsell) != upsellBefore) {
        emit heightChanged();
        storeHeight();
    }
    if (repairClosesItself(progress_)) close(true);
}

std::shared_ptr<const UiStrings> RepairPanelModel::strings() const {
    return links_.strings ? links_.strings() : currentStrings();
}

void RepairPanelModel::checkEnded() {
    if (repairClosesItself(progress_)) close(true);
    storeHeight();
}

QString RepairPanelModel::view() const {
    switch (repairViewOf(progress_)) {
    case RepairView::progress:
        return QStringLiteral("progress");
    case RepairView::result:
        return QStringLiteral("result");
    case RepairView::upsell:
        return QStringLiteral("upsell");
    }
    return QStringLiteral("progress");
}

QVariantList RepairPanelModel::steps() const {
    QVariantList out;
    for (const FixStepRow& row : fixProgressSteps(progress_, *strings()))
        out << QVariantMap{{QStringLiteral("state"), memberName(row.state)},
                           {QStringLiteral("text"), row.text},
                           {QStringLiteral("line"), row.line.value_or(QString())},
                           {QStringLiteral("counted"), row.counted.value_or(0)},
                           {QStringLiteral("total"), row.total.value_or(0)}};
    return out;
}

QVariantMap RepairPanelModel::message() const {
    if (repairViewOf(progress_) != RepairView::result) return {};
    const auto m = fixResultMessage(*progress_->result, progress_->detail, *strings());
    if (!m) return {};
    return {{QStringLiteral("tone"), memberName(m->tone)},
            {QStringLiteral("icon"), m->icon},
            {QStringLiteral("title"), m->title},
            {QStringLiteral("text"), m->text},
            {QStringLiteral("action"), m->actionLabel.value_or(QString())}};
}

QVariantMap RepairPanelModel::upsell() const {
    if (repairViewOf(progress_) != RepairView::upsell) return {};
    const UiStrings& s = *strings();
    const FreeUpsellInput input = links_.upsellInput ? links_.upsellInput() : FreeUpsellInput{};
    const FreeUpsellFigures f = freeUpsellFigures(input, progress_->detail, s);
    QVariantList flags;
    for (const UpsellCountry& c : f.flags)
        flags << QVariantMap{{QStringLiteral("code"), c.countryCode.value_or(QString())},
                             {QStringLiteral("title"), c.title}};
    return {{QStringLiteral("title"), s.freeCountryOverloaded()},
            {QStringLiteral("message"), f.message},
            {QStringLiteral("count"), f.count},
            {QStringLiteral("flags"), flags},
            {QStringLiteral("flagsLabel"), f.flagsLabel},
            {QStringLiteral("planNote"), links_.planNote ? links_.planNote() : QString()}};
}

QVariantMap RepairPanelModel::texts() const {
    const UiStrings& s = *strings();
    return {{QStringLiteral("title"), s.repairFixingConnection()},
            {QStringLiteral("cancel"), s.cancelVerb()},
            {QStringLiteral("ok"), s.okayButton()},
            {QStringLiteral("openAllCountries"), s.openAllCountriesAction()},
            {QStringLiteral("messageUs"), s.messageUsButton()},
            {QStringLiteral("close"), s.closeButton()}};
}

void RepairPanelModel::setScreenHeight(double h) {
    if (h == screenHeight_) return;
    screenHeight_ = h;
    emit heightChanged();
    storeHeight();
}

void RepairPanelModel::setTopInset(double v) {
    if (v == topInset_) return;
    topInset_ = v;
    emit heightChanged();
    storeHeight();
}

void RepairPanelModel::setBottomGap(double v) {
    if (v == bottomGap_) return;
    bottomGap_ = v;
    emit heightChanged();
}

double RepairPanelModel::panelHeight() const {
    return repairPanelHeight(repairViewOf(progress_) == RepairView::upsell, screenHeight_, topInset_);
}

double RepairPanelModel::viewHeight() const { return repairViewHeight(panelHeight(), bottomGap_); }

void RepairPanelModel::storeHeight() {
    if (closed_ || !links_.storeHeight) return;
    const double h = panelHeight();
    if (storedHeight_ == h) return;
    storedHeight_ = h;
    links_.storeHeight(h);
}

void RepairPanelModel::cancel() {
    if (closed_ || !links_.cancel) return;
    links_.cancel();
}

void RepairPanelModel::close(bool byItself) {
    if (closed_) return;
    closed_ = true;
    closedItself_ = byItself;
    emit closedChanged();
    if (links_.closeRoute) links_.closeRoute();
}

void RepairPanelModel::closeOnce() { close(false); }

void RepairPanelModel::resultAction() {
    if (closed_) return;
    close(false);
    if (links_.openSupport) links_.openSupport();
}

void RepairPanelModel::messageUs() { resultAction(); }

void RepairPanelModel::openPlans() {
    if (closed_) return;
    close(false);
    if (links_.openPlans) links_.openPlans();
}

}  // namespace vornak
