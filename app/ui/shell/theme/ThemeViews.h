#pragma once
// What QML reads of the theme: one constant object per token set (tokens switch at once), and
// one palette object whose colours the theme animates in place.
#include "common/LibraryExport.h"
#include "ui/shell/theme/ThemePalette.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_UI_EXPORT TokensView : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool dark READ dark CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor surfaceRaised READ surfaceRaised CONSTANT)
    Q_PROPERTY(QColor surfaceOverlay READ surfaceOverlay CONSTANT)
    Q_PROPERTY(QColor fillSubtle READ fillSubtle CONSTANT)
    Q_PROPERTY(QColor border READ border CONSTANT)
    Q_PROPERTY(QColor borderStrong READ borderStrong CONSTANT)
    Q_PROPERTY(QColor primaryText READ primaryText CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor tertiaryText READ tertiaryText CONSTANT)
    Q_PROPERTY(QColor barBackground READ barBackground CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor successSoft READ successSoft CONSTANT)
    Q_PROPERTY(QColor successEdge READ successEdge CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(QColor warningSoft READ warningSoft CONSTANT)
    Q_PROPERTY(QColor warningEdge READ warningEdge CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor dangerSoft READ dangerSoft CONSTANT)
    Q_PROPERTY(QColor dangerEdge READ dangerEdge CONSTANT)
    Q_PROPERTY(QColor accentText READ accentText CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor accentSoft READ accentSoft CONSTANT)
    Q_PROPERTY(QColor accentEdge READ accentEdge CONSTANT)
    Q_PROPERTY(QColor knobThumb READ knobThumb CONSTANT)
    Q_PROPERTY(QColor knobThumbEdge READ knobThumbEdge CONSTANT)
    Q_PROPERTY(QColor knobShadow READ knobShadow CONSTANT)
    Q_PROPERTY(QColor knobTrack READ knobTrack CONSTANT)
    Q_PROPERTY(QColor knobLabelIdle READ knobLabelIdle CONSTANT)
    Q_PROPERTY(QColor knobTrackOn READ knobTrackOn CONSTANT)
    Q_PROPERTY(QColor knobGlow READ knobGlow CONSTANT)
    Q_PROPERTY(QColor knobIconOn READ knobIconOn CONSTANT)
    Q_PROPERTY(QColor shadowColor READ shadowColor CONSTANT)
    Q_PROPERTY(qreal shadowDy READ shadowDy CONSTANT)
    Q_PROPERTY(qreal shadowBlur READ shadowBlur CONSTANT)
    Q_PROPERTY(QColor titleShadowColor READ titleShadowColor CONSTANT)
    Q_PROPERTY(qreal titleShadowDy READ titleShadowDy CONSTANT)
    Q_PROPERTY(qreal titleShadowBlur READ titleShadowBlur CONSTANT)
    Q_PROPERTY(QVariantList heroFadeOpacities READ heroFadeOpacities CONSTANT)
    Q_PROPERTY(QVariantList heroFadeStops READ heroFadeStops CONSTANT)
    Q_PROPERTY(QString heroImage READ heroImage CONSTANT)
    Q_PROPERTY(QString heroPhoto READ heroPhoto CONSTANT)
    Q_PROPERTY(qreal heroOpacity READ heroOpacity CONSTANT)

public:
    explicit TokensView(TokensPtr tokens, QObject* parent = nullptr) : QObject(parent), t_(std::move(tokens)) {}
    const TokensPtr& tokens() const { return t_; }

    bool dark() const { return t_->brightness == Brightness::dark; }
    QColor background() const { return t_->background; }
    QColor surface() const { return t_->surface; }
    QColor surfaceRaised() const { return t_->surfaceRaised; }
    QColor surfaceOverlay() const { return t_->surfaceOverlay; }
    QColor fillSubtle() const { return t_->fillSubtle; }
    QColor border() const { return t_->border; }
    QColor borderStrong() const { return t_->borderStrong; }
    QColor primaryText() const { return t_->primaryText; }
    QColor secondaryText() const { return t_->secondaryText; }
    QColor tertiaryText() const { return t_->tertiaryText; }
    QColor barBackground() const { return t_->barBackground; }
    QColor scrim() const { return t_->scrim; }
    QColor success() const { return t_->success; }
    QColor successSoft() const { return t_->successSoft; }
    QColor successEdge() const { return t_->successEdge; }
    QColor warning() const { return t_->warning; }
    QColor warningSoft() const { return t_->warningSoft; }
    QColor warningEdge() const { return t_->warningEdge; }
    QColor danger() const { return t_->danger; }
    QColor dangerSoft() const { return t_->dangerSoft; }
    QColor dangerEdge() const { return t_->dangerEdge; }
    QColor accentText() const { return t_->accentText; }
    QColor accent() const { return t_->accent; }
    QColor accentSoft() const { return t_->accentSoft; }
    QColor accentEdge() const { return t_->accentEdge; }
    QColor knobThumb() const { return t_->knobThumb; }
    QColor knobThumbEdge() const { return t_->knobThumbEdge; }
    QColor knobShadow() const { return t_->knobShadow; }
    QColor knobTrack() const { return t_->knobTrack; }
    QColor knobLabelIdle() const { return t_->knobLabelIdle; }
    QColor knobTrackOn() const { return t_->knobTrackOn; }
    QColor knobGlow() const { return t_->knobGlow; }
    QColor knobIconOn() const { return t_->knobIconOn; }
    QColor shadowColor() const { return t_->elevationShadows.value(0).color; }
    qreal shadowDy() const { return t_->elevationShadows.value(0).dy; }
    qreal shadowBlur() const { return t_->elevationShadows.value(0).blur; }
    QColor titleShadowColor() const { return t_->titleShadows.value(0).color; }
    qreal titleShadowDy() const { return t_->titleShadows.value(0).dy; }
    qreal titleShadowBlur() const { return t_->titleShadows.value(0).blur; }
    QVariantList heroFadeOpacities() const;
    QVariantList heroFadeStops() const;
    QString heroImage() const { return t_->heroImage; }
    QString heroPhoto() const { return t_->heroPhoto; }
    qreal heroOpacity() const { return t_->heroOpacity; }

    // Chip and progress colours by tone name ("neutral", "ok", "warn", "pro", "selected";
    // "accent", "success", "warning", "danger"). A chip without a border gives a transparent one.
    Q_INVOKABLE QColor chipFill(const QString& tone) const;
    Q_INVOKABLE QColor chipBorder(const QString& tone) const;
    Q_INVOKABLE QColor chipText(const QString& tone) const;
    Q_INVOKABLE QColor progressColor(const QString& tone) const;
    Q_INVOKABLE QColor focusRingOn(const QColor& fill) const { return t_->focusRingOn(fill); }

private:
    TokensPtr t_;
};

// Tone names as QML passes them; an unknown name is the neutral (accent) tone.
VnChipTone chipToneFromName(const QString& name);
VnProgressTone progressToneFromName(const QString& name);

class VORNAK_UI_EXPORT PaletteView : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor foreground READ foreground NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor cardForeground READ cardForeground NOTIFY changed)
    Q_PROPERTY(QColor popover READ popover NOTIFY changed)
    Q_PROPERTY(QColor popoverForeground READ popoverForeground NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor primaryForeground READ primaryForeground NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor secondaryForeground READ secondaryForeground NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    Q_PROPERTY(QColor mutedForeground READ mutedForeground NOTIFY changed)
    Q_PROPERTY(QColor accentFill READ accentFill NOTIFY changed)
    Q_PROPERTY(QColor accentForeground READ accentForeground NOTIFY changed)
    Q_PROPERTY(QColor destructive READ destructive NOTIFY changed)
    Q_PROPERTY(QColor destructiveForeground READ destructiveForeground NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor input READ input NOTIFY changed)
    Q_PROPERTY(QColor ring READ ring NOTIFY changed)
    Q_PROPERTY(QColor selection READ selection NOTIFY changed)
    Q_PROPERTY(QColor appBarBackground READ appBarBackground NOTIFY changed)
    Q_PROPERTY(QColor navBackground READ navBackground NOTIFY changed)
    Q_PROPERTY(QColor navSelectedIcon READ navSelectedIcon NOTIFY changed)
    Q_PROPERTY(QColor navIndicator READ navIndicator NOTIFY changed)
    Q_PROPERTY(QColor navSelectedLabel READ navSelectedLabel NOTIFY changed)
    Q_PROPERTY(QColor listSelectedBackground READ listSelectedBackground NOTIFY changed)
    Q_PROPERTY(QColor running READ running NOTIFY changed)
    Q_PROPERTY(QColor runningText READ runningText NOTIFY changed)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY changed)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY changed)
    Q_PROPERTY(QColor restarting READ restarting NOTIFY changed)
    Q_PROPERTY(QColor restartingText READ restartingText NOTIFY changed)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
    Q_PROPERTY(QColor chart1 READ chart1 NOTIFY changed)
    Q_PROPERTY(QColor chart2 READ chart2 NOTIFY changed)
    Q_PROPERTY(QColor chart3 READ chart3 NOTIFY changed)
    Q_PROPERTY(QColor chart4 READ chart4 NOTIFY changed)
    Q_PROPERTY(QColor chart5 READ chart5 NOTIFY changed)
    Q_PROPERTY(QColor barrier READ barrier NOTIFY changed)
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY changed)
    Q_PROPERTY(QColor mutedColor READ mutedColor NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)

public:
    explicit PaletteView(QObject* parent = nullptr) : QObject(parent) {}
    void set(const ThemePalette& palette);
    const ThemePalette& value() const { return p_; }

    QColor background() const { return p_.background; }
    QColor foreground() const { return p_.foreground; }
    QColor card() const { return p_.card; }
    QColor cardForeground() const { return p_.cardForeground; }
    QColor popover() const { return p_.popover; }
    QColor popoverForeground() const { return p_.popoverForeground; }
    QColor primary() const { return p_.primary; }
    QColor primaryForeground() const { return p_.primaryForeground; }
    QColor secondary() const { return p_.secondary; }
    QColor secondaryForeground() const { return p_.secondaryForeground; }
    QColor muted() const { return p_.muted; }
    QColor mutedForeground() const { return p_.mutedForeground; }
    QColor accentFill() const { return p_.accentFill; }
    QColor accentForeground() const { return p_.accentForeground; }
    QColor destructive() const { return p_.destructive; }
    QColor destructiveForeground() const { return p_.destructiveForeground; }
    QColor border() const { return p_.border; }
    QColor input() const { return p_.input; }
    QColor ring() const { return p_.ring; }
    QColor selection() const { return p_.selection; }
    QColor appBarBackground() const { return p_.appBarBackground; }
    QColor navBackground() const { return p_.navBackground; }
    QColor navSelectedIcon() const { return p_.navSelectedIcon; }
    QColor navIndicator() const { return p_.navIndicator; }
    QColor navSelectedLabel() const { return p_.navSelectedLabel; }
    QColor listSelectedBackground() const { return p_.listSelectedBackground; }
    QColor running() const { return p_.running; }
    QColor runningText() const { return p_.runningText; }
    QColor onTertiary() const { return p_.onTertiary; }
    QColor tertiaryContainer() const { return p_.tertiaryContainer; }
    QColor restarting() const { return p_.restarting; }
    QColor restartingText() const { return p_.restartingText; }
    QColor errorContainer() const { return p_.errorContainer; }
    QColor chart1() const { return p_.chart1; }
    QColor chart2() const { return p_.chart2; }
    QColor chart3() const { return p_.chart3; }
    QColor chart4() const { return p_.chart4; }
    QColor chart5() const { return p_.chart5; }
    QColor barrier() const { return p_.barrier; }
    QColor dividerColor() const { return p_.dividerColor(); }
    QColor mutedColor() const { return p_.mutedColor(); }
    QColor accentColor() const { return p_.accentColor(); }

signals:
    void changed();

private:
    ThemePalette p_;
};

}  // namespace vornak
