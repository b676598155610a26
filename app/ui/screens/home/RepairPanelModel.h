#pragma once
// The repair sheet's content as QML reads it: the view of the moment from the repair's published
// progress, its texts and figures, the sheet's height, and the presses. It closes the sheet once,
// by itself when the run was cancelled or handed over to the limit offer, or at the person's press.
#include "common/LibraryExport.h"
#include "common/Observable.h"
#include "health/repair/RepairTypes.h"
#include "ui/screens/home/RepairViewRules.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace vornak {

class RepairProgressSlot;
class UiStrings;

class VORNAK_SCREENS_EXPORT RepairPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the repair sheet's host")
    // "progress", "result" or "upsell"
    Q_PROPERTY(QString view READ view NOTIFY changed)
    // [{"state", "text", "line" ("" for none), "counted", "total" (0 without a counter)}]
    Q_PROPERTY(QVariantList steps READ steps NOTIFY changed)
    // {"tone", "icon", "title", "text", "action" ("" for none)}; empty when the end shows nothing.
    Q_PROPERTY(QVariantMap message READ message NOTIFY changed)
    // {"title", "message", "count", "flags": [{"code", "title"}], "flagsLabel"}
    Q_PROPERTY(QVariantMap upsell READ upsell NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)
    Q_PROPERTY(double screenHeight READ screenHeight WRITE setScreenHeight NOTIFY heightChanged)
    Q_PROPERTY(double topInset READ topInset WRITE setTopInset NOTIFY heightChanged)
    Q_PROPERTY(double bottomGap READ bottomGap WRITE setBottomGap NOTIFY heightChanged)
    Q_PROPERTY(double panelHeight READ panelHeight NOTIFY heightChanged)
    Q_PROPERTY(double viewHeight READ viewHeight NOTIFY heightChanged)

public:
    struct Links {
        std::function<void()> cancel;
        std::function<void()> openSupport;
        std::function<void()> openPlans;
        // Takes the sheet's route away: popped when it is on top, else removed.
        std::function<void()> closeRoute;
        std::function<void(double)> storeHeight;
        std::function<FreeUpsellInput()> upsellInput;
        // The plan note under the upsell's main button ("" for none).
        std::function<QString()> planNote;
        // The catalogue the texts come from; none: the current one.
        std::function<std::shared_ptr<const UiStrings>()> strings;
    };

    RepairPanelModel(std::shared_ptr<RepairProgressSlot> slot, Links links, QObject* parent = nullptr);
    ~RepairPanelModel() override;

    QString view() const;
    QVariantList steps() const;
    QVariantMap message() const;
    QVariantMap upsell() const;
    QVariantMap texts() const;
    bool closed() const { return closed_; }
    // The sheet went by itself (no press of the person's closed it).
    bool closedItself() const { return closedItself_; }

    double screenHeight() const { return screenHeight_; }
    void setScreenHeight(double h);
    double topInset() const { return topInset_; }
    void setTopInset(double v);
    double bottomGap() const { return bottomGap_; }
    void setBottomGap(double v);
    double panelHeight() const;
    double viewHeight() const;

    Q_INVOKABLE void cancel();
    Q_INVOKABLE void closeOnce();
    // The result's second button, and the upsell's two actions.
    Q_INVOKABLE void resultAction();
    Q_INVOKABLE void openPlans();
    Q_INVOKABLE void messageUs();
    // The check after the first frame: a run that already ended without a view closes the sheet.
    Q_INVOKABLE void checkEnded();

signals:
    void changed();
    void closedChanged();
    void heightChanged();

private:
    void onProgress(const std::optional<FixProgress>& progress);
    void storeHeight();
    void close(bool byItself);
    std::shared_ptr<const UiStrings> strings() const;

    std::shared_ptr<RepairProgressSlot> slot_;
    Links links_;
    std::optional<FixProgress> progress_;
    Subscription subscription_;
    bool closed_ = false;
    bool closedItself_ = false;
    double screenHeight_ = 880;
    double topInset_ = 0;
    double bottomGap_ = 34;
    std::optional<double> storedHeight_;
};

}  // namespace vornak
