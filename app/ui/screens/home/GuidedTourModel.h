#pragma once
// The first-run tip's overlay state: it follows the knob ("tour-toggle") on screen, re-measuring
// after the next frame and after 80 and 520 ms from every start, lays the card out around it, and
// asks for the card's button to take the keyboard focus once the card is first placed.
#include "common/LibraryExport.h"
#include "common/Clock.h"
#include "common/Observable.h"
#include "ui/screens/home/TourRules.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vornak {

class FirstRunTip;
class Preferences;

class VORNAK_SCREENS_EXPORT GuidedTourModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The overlay the target is measured in; the QML overlay sets itself.
    Q_PROPERTY(QQuickItem* overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    Q_PROPERTY(double topInset MEMBER topInset_ NOTIFY layoutChanged)
    Q_PROPERTY(double bottomInset MEMBER bottomInset_ NOTIFY layoutChanged)
    Q_PROPERTY(bool measured READ measured NOTIFY layoutChanged)
    Q_PROPERTY(bool hasHighlight READ hasHighlight NOTIFY layoutChanged)
    Q_PROPERTY(QRectF highlight READ highlight NOTIFY layoutChanged)
    Q_PROPERTY(double cardLeft READ cardLeft NOTIFY layoutChanged)
    Q_PROPERTY(double cardWidth READ cardWidth NOTIFY layoutChanged)
    Q_PROPERTY(double boxTop READ boxTop NOTIFY layoutChanged)
    Q_PROPERTY(double boxBottom READ boxBottom NOTIFY layoutChanged)
    Q_PROPERTY(bool cardAbove READ cardAbove NOTIFY layoutChanged)
    Q_PROPERTY(bool cardCentred READ cardCentred NOTIFY layoutChanged)
    Q_PROPERTY(double arrowOffset READ arrowOffset NOTIFY layoutChanged)
    Q_PROPERTY(bool hasArrow READ hasArrow NOTIFY layoutChanged)

public:
    explicit GuidedTourModel(QObject* parent = nullptr);
    ~GuidedTourModel() override;

    // Tests put their own tip, preferences and log in place (none: the process-wide ones).
    void setTip(FirstRunTip* tip, Preferences* prefs = nullptr, std::function<void(const QString&)> log = {});

    QQuickItem* overlay() const { return overlay_; }
    void setOverlay(QQuickItem* overlay);
    bool showing() const;
    bool measured() const { return measured_; }
    bool hasHighlight() const { return highlight_.has_value(); }
    QRectF highlight() const { return highlight_.value_or(QRectF()); }
    double cardLeft() const { return placement().left; }
    double cardWidth() const { return placement().width; }
    double boxTop() const { return placement().boxTop; }
    double boxBottom() const { return placement().boxBottom; }
    bool cardAbove() const { return placement().above; }
    bool cardCentred() const { return placement().centred; }
    double arrowOffset() const { return placement().arrowOffset.value_or(0); }
    bool hasArrow() const { return placement().arrowOffset.has_value(); }

    // The card's button: the tip closes.
    Q_INVOKABLE void close();
    Q_INVOKABLE void startFollowing();
    Q_INVOKABLE void measure();
    // One measurement's outcome (the target's bounds in the overlay, or none).
    void update(const std::optional<QRectF>& targetRect);

signals:
    void overlayChanged();
    void showingChanged();
    void layoutChanged();
    // The card's button should take the keyboard focus now, unless it has it.
    void focusCardRequested();

private:
    void onTipChanged();
    void focusCard();
    void scrollIntoView(QQuickItem* target);
    TourCardPlacement placement() const;
    FirstRunTip& tip() const;

    FirstRunTip* tip_ = nullptr;
    Preferences* prefs_ = nullptr;
    std::function<void(const QString&)> log_;
    QPointer<QQuickItem> overlay_;
    Subscription tipSubscription_;
    std::optional<QRectF> targetRect_;
    std::optional<QRectF> highlight_;
    bool measured_ = false;
    bool scrolled_ = false;
    bool lastShowing_ = false;
    double topInset_ = 0;
    double bottomInset_ = 0;
    std::vector<std::unique_ptr<SingleShotTimer>> timers_;
    QMetaObject::Connection nextFrame_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The visible item named "tour-toggle" under `root`, if any.
QQuickItem* findTourTarget(QQuickItem* root);

}  // namespace vornak
