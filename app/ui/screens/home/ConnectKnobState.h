#pragma once
// The power knob's moving parts (QML `ConnectKnobState`): where the thumb stands, how far the
// colours have turned on, the busy fade and the pumpkin's loop and arrival pulse, each animated
// towards the state the home screen passes in, plus the drag that the user holds. The knob never
// changes its state input: a drag that asks for the other side raises `pressRequested` and the
// new state comes back from the home screen.
#include "common/LibraryExport.h"
#include "ui/screens/home/ConnectKnobRules.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <array>

class QVariantAnimation;

namespace vornak {

class VORNAK_SCREENS_EXPORT ConnectKnobState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString orbState READ orbState WRITE setOrbState NOTIFY orbStateChanged)
    Q_PROPERTY(QString skin READ skin WRITE setSkin NOTIFY skinChanged)
    // Whether the knob has a press callback; without one it ignores drags.
    Q_PROPERTY(bool canPress READ canPress WRITE setCanPress NOTIFY canPressChanged)
    Q_PROPERTY(qreal travel READ travel WRITE setTravel NOTIFY travelChanged)
    // Off: every value jumps to its target and the pumpkin neither loops nor pulses.
    Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY animatedChanged)
    Q_PROPERTY(qreal position READ position NOTIFY valuesChanged)
    Q_PROPERTY(qreal onness READ onness NOTIFY valuesChanged)
    Q_PROPERTY(qreal effectiveOnness READ effectiveOnness NOTIFY valuesChanged)
    Q_PROPERTY(qreal busyness READ busyness NOTIFY valuesChanged)
    Q_PROPERTY(qreal lightLevel READ lightLevel NOTIFY valuesChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY valuesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY orbStateChanged)
    Q_PROPERTY(bool toggled READ toggled NOTIFY orbStateChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY orbStateChanged)

public:
    enum Channel { Position, Onness, Busyness, PumpkinLoop, PumpkinPulse };

    explicit ConnectKnobState(QObject* parent = nullptr);
    ~ConnectKnobState() override;

    QString orbState() const { return memberName(state_); }
    void setOrbState(const QString& name);
    QString skin() const { return memberName(skin_); }
    void setSkin(const QString& name);
    bool canPress() const { return canPress_; }
    void setCanPress(bool on);
    qreal travel() const { return travel_; }
    void setTravel(qreal travel);
    bool animated() const { return animated_; }
    void setAnimated(bool on);

    VnOrbState state() const { return state_; }
    qreal position() const { return values_[Position]; }
    qreal onness() const { return values_[Onness]; }
    qreal effectiveOnness() const;
    qreal busyness() const { return values_[Busyness]; }
    qreal lightLevel() const;
    bool dragging() const { return dragging_; }
    bool busy() const { return knobBusy(state_); }
    bool toggled() const { return knobToggled(state_); }
    bool connected() const { return state_ == VnOrbState::connected; }
    bool pulseRunning() const;
    // Whether the value of `c` is animating now.
    bool animating(Channel c) const;

    Q_INVOKABLE void dragStart();
    // `dx`: the horizontal movement of this update in logical pixels.
    Q_INVOKABLE void dragUpdate(qreal dx);
    // `velocity`: the horizontal release velocity in logical pixels per second.
    Q_INVOKABLE void dragEnd(qreal velocity);

    void classBegin() override {}
    // The first values come from the state given at creation, without animation.
    void componentComplete() override;

signals:
    void orbStateChanged();
    void skinChanged();
    void canPressChanged();
    void travelChanged();
    void animatedChanged();
    void valuesChanged();
    void pressRequested();

private:
    QVariantAnimation* animation(Channel c);
    void setValue(Channel c, qreal v);
    void stop(Channel c);
    void animateTo(Channel c, qreal target);
    void updatePumpkinLoop();
    void restartPumpkinPulse();

    VnOrbState state_ = VnOrbState::disconnected;
    VnKnobSkin skin_ = VnKnobSkin::power;
    bool canPress_ = false;
    qreal travel_ = 0;
    bool animated_ = true;
    bool complete_ = false;
    std::array<qreal, 5> values_{};
    std::array<QVariantAnimation*, 5> animations_{};
    bool dragging_ = false;
    qreal dragStartPosition_ = 0;
    qreal dragStartOnness_ = 0;
};

}  // namespace vornak
