#include "ui/screens/home/GuidedTourModel.h"

#include "connect/FirstRunTip.h"
#include "log/AppLog.h"
#include "storage/Preferences.h"

#include <QQuickWindow>
#include <algorithm>

namespace vornak {

QQuickItem* findTourTarget(QQuickItem* root) {
    if (!root || !root->isVisible()) return nullptr;
    if (root->objectName() == QLatin1String("tour-toggle")) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findTourTarget(child)) return found;
    return nullptr;
}

GuidedTourModel::GuidedTourModel(QObject* parent) : QObject(parent) { setTip(nullptr); }

GuidedTourModel::~GuidedTourModel() { *alive_ = false; }

FirstRunTip& GuidedTourModel::tip() const { return tip_ ? *tip_ : FirstRunTip::instance(); }

void GuidedTourModel::setTip(FirstRunTip* tip, Preferences* prefs, std::function<void(const QString&)> log) {
    tip_ = tip;
    prefs_ = prefs;
    log_ = std::move(log);
    lastShowing_ = this->tip().showing();
    tipSubscription_ = this->tip().showingValue().subscribe([this](const bool&) { onTipChanged(); });
    emit showingChanged();
    startFollowing();
    if (lastShowing_) focusCard();
}

bool GuidedTourModel::showing() const { return tip().showing(); }

void GuidedTourModel::setOverlay(QQuickItem* overlay) {
    if (overlay == overlay_) return;
    if (overlay_) disconnect(overlay_, nullptr, this, nullptr);
    overlay_ = overlay;
    // The window's size is the overlay's: the card moves at once and the knob is measured again.
    const auto resized = [this] {
        emit layoutChanged();
        startFollowing();
    };
    if (overlay_) {
        connect(overlay_, &QQuickItem::widthChanged, this, resized);
        connect(overlay_, &QQuickItem::heightChanged, this, resized);
    }
    emit overlayChanged();
    emit layoutChanged();
    startFollowing();
}

void GuidedTourModel::onTipChanged() {
    emit showingChanged();
    if (!showing()) {
        targetRect_.reset();
        highlight_.reset();
        measured_ = false;
        scrolled_ = false;
        emit layoutChanged();
    }
    startFollowing();
    if (showing()) focusCard();
}

void GuidedTourModel::close() {
    tip().close(prefs_ ? *prefs_ : Preferences::instance(), log_ ? log_ : [](const QString& line) { appLog(line); });
}

void GuidedTourModel::startFollowing() {
    timers_.clear();
    QObject::disconnect(nextFrame_);
    if (!showing()) return;
    // After the next frame the layout of the page below is done.
    if (QQuickWindow* window = overlay_ ? overlay_->window() : nullptr) {
        nextFrame_ = connect(window, &QQuickWindow::frameSwapped, this, [this] {
            QObject::disconnect(nextFrame_);
            measure();
        }, Qt::QueuedConnection);
        window->update();
    } else {
        auto timer = std::make_unique<SingleShotTimer>();
        timer->start(0, [this] { measure(); });
        timers_.push_back(std::move(timer));
    }
    for (qint64 delay : {qint64(80), qint64(520)}) {
        auto timer = std::make_unique<SingleShotTimer>();
        timer->start(delay, [this] { measure(); });
        timers_.push_back(std::move(timer));
    }
}

void GuidedTourModel::measure() {
    if (!overlay_ || !showing()) return;
    QQuickItem* root = overlay_->window() ? overlay_->window()->contentItem() : overlay_->parentItem();
    QQuickItem* target = findTourTarget(root);
    if (target && !scrolled_) {
        scrolled_ = true;
        scrollIntoView(target);
    }
    if (target && target->width() > 0 && target->height() > 0)
        update(target->mapRectToItem(overlay_, QRectF(0, 0, target->width(), target->height())));
    else
        update(std::nullopt);
}

void GuidedTourModel::update(const std::optional<QRectF>& targetRect) {
    if (measured_ && sameTourTarget(targetRect_, targetRect)) return;
    const bool first = !measured_;
    targetRect_ = targetRect;
    highlight_ = tourHighlight(targetRect);
    measured_ = true;
    emit layoutChanged();
    if (first) focusCard();
}

void GuidedTourModel::focusCard() {
    // After the next frame and once more after the frame that follows.
    std::weak_ptr<bool> alive = alive_;
    clock().schedule(0, [this, alive] {
        if (alive.expired() || !showing()) return;
        emit focusCardRequested();
        clock().schedule(16, [this, alive] {
            if (!alive.expired() && showing()) emit focusCardRequested();
        });
    });
}

// Centres the knob in the nearest scrolling ancestor; nothing when there is none.
void GuidedTourModel::scrollIntoView(QQuickItem* target) {
    for (QQuickItem* up = target->parentItem(); up; up = up->parentItem()) {
        if (!up->inherits("QQuickFlickable")) continue;
        const QQuickItem* content = up->property("contentItem").value<QQuickItem*>();
        if (!content) return;
        const QRectF inContent = target->mapRectToItem(content, QRectF(0, 0, target->width(), target->height()));
        const double contentHeight = up->property("contentHeight").toDouble();
        const double wanted = inContent.center().y() - up->height() / 2;
        up->setProperty("contentY", std::clamp(wanted, 0.0, std::max(0.0, contentHeight - up->height())));
        return;
    }
}

TourCardPlacement GuidedTourModel::placement() const {
    const double w = overlay_ ? overlay_->width() : 0;
    const double h = overlay_ ? overlay_->height() : 0;
    return placeTourCard(w, h, topInset_, bottomInset_, highlight_);
}

}  // namespace vornak
