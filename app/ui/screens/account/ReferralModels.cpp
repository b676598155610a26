#include "ui/screens/account/ReferralModels.h"

#include "backend/ReferralService.h"
#include "i18n/LanguageChanges.h"
#include "ui/screens/account/AccountServices.h"
#include "ui/screens/account/AccountTexts.h"
#include "ui/screens/routing/RoutingShareClipboard.h"
#include "ui/shell/Overlays.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <stdexcept>

namespace vornak {

QCoro::Task<bool> showReferralSheet(QQuickItem* context) {
    QQmlEngine* engine = context ? qmlEngine(context) : nullptr;
    if (!engine) co_return false;
    ContentBuilder builder = [engine](QQuickItem*) -> QQuickItem* {
        QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Vornak/Screens/ReferralSheet.qml")));
        QObject* object = component.create();
        auto* item = qobject_cast<QQuickItem*>(object);
        if (!item) {
            delete object;
            throw std::runtime_error(component.errorString().toStdString());
        }
        return item;
    };
    Navigator::Result result;
    try {
        result = co_await showRoundedSheet(context, builder);
    } catch (const std::exception&) {
        co_return false;
    }
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}

ReferralCardModel::ReferralCardModel(QObject* parent) : QObject(parent) {
    const AccountServices& services = AccountServices::instance();
    if (services.watchSession) sessionWatch_ = services.watchSession([this] { refresh(); });
    connect(&LanguageChanges::instance(), &LanguageChanges::changed, this, &ReferralCardModel::changed);
    refresh();
}

void ReferralCardModel::refresh() {
    const AccountServices& services = AccountServices::instance();
    const std::optional<SessionData> session = services.session ? services.session() : std::nullopt;
    info_ = session ? session->referral : std::nullopt;
    emit changed();
}

QString ReferralCardModel::description() const {
    return info_ ? referralDescription(*info_, *currentStrings()) : QString();
}

QString ReferralCardModel::terms() const { return info_ ? referralTerms(*info_, *currentStrings()) : QString(); }

void ReferralCardModel::copyCode() const {
    if (info_) copyWithToast(info_->code, true);
}

void ReferralCardModel::share() const {
    if (!info_) return;
    // The toast names a link whenever one went with the code.
    copyWithToast(invitationText(*info_, *currentStrings()), info_->shareLink.isEmpty());
}

void ReferralCardModel::openSheet(QQuickItem* context) { detach(openSheetNow(context)); }

QCoro::Task<bool> ReferralCardModel::openSheetNow(QPointer<QQuickItem> context) {
    if (!context) co_return false;
    const bool applied = co_await showReferralSheet(context.data());
    if (applied) {
        const auto sync = AccountServices::instance().syncSession;
        if (sync) co_await sync();
    }
    co_return applied;
}

ReferralSheetState::ReferralSheetState(QObject* parent) : QObject(parent) {}

void ReferralSheetState::setText(const QString& text) {
    // More than fits can only have come in one piece (a paste or a drop): an invitation with its
    // link. Its code, read from the whole of it, goes in; cutting it first would lose the link's
    // "ref=" part and send a wrong code.
    QString next = text;
    if (next.size() > kMaxTyped) {
        const QString code = extractReferralCode(next);
        next = code.isEmpty() ? next.left(kMaxTyped) : code;
    }
    next = next.toUpper();
    if (next == text_) {
        // The field may still show the uncut text.
        if (next != text) emit changed();
        return;
    }
    text_ = next;
    error_.clear();
    emit changed();
}

void ReferralSheetState::paste(const QString& pasted) {
    if (busy_) return;
    const QString code = extractReferralCode(pasted);
    setText(code.isEmpty() ? pasted.trimmed() : code);
}

void ReferralSheetState::pasteFromClipboard() {
    const AccountServices& services = AccountServices::instance();
    RoutingShareClipboard& clipboard = services.clipboard ? *services.clipboard : RoutingShareClipboard::system();
    paste(clipboard.read());
}

void ReferralSheetState::apply() { detach(applyNow()); }

QCoro::Task<> ReferralSheetState::applyNow() {
    if (busy_) co_return;
    const auto strings = currentStrings();
    const QString code = extractReferralCode(text_);
    if (code.isEmpty()) {
        error_ = strings->referralCodeHint();
        emit changed();
        co_return;
    }
    const auto applyReferral = AccountServices::instance().applyReferral;
    if (!applyReferral) co_return;
    busy_ = true;
    error_.clear();
    emit changed();
    const auto alive = lifetime_.watch();
    const ReferralOutcome outcome = co_await applyReferral(code);
    if (!alive) co_return;
    busy_ = false;
    const ReferralApplyView view = referralApplyView(outcome, *currentStrings());
    if (view.close) {
        emit changed();
        if (const auto toast = AccountServices::instance().appToast) toast(view.toast);
        emit closeRequested(view.result);
        co_return;
    }
    error_ = view.error;
    emit changed();
}

}  // namespace vornak
