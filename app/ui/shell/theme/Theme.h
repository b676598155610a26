#pragma once
// The one theme object of the process, as QML sees it (`Theme`). It decides the brightness in
// force from the saved theme code and the system brightness, switches the tokens at once and
// animates the palette for 200 ms (linear) on a change, and gives QML the text styles.
#include "common/LibraryExport.h"
#include "ui/shell/theme/AppThemes.h"
#include "ui/shell/theme/ThemeViews.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vornak {

class VORNAK_UI_EXPORT Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString themeCode READ themeCode WRITE setThemeCode NOTIFY themeCodeChanged)
    Q_PROPERTY(bool systemDark READ systemDark WRITE setSystemDark NOTIFY systemDarkChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY brightnessChanged)
    Q_PROPERTY(vornak::TokensView* tokens READ tokens NOTIFY brightnessChanged)
    Q_PROPERTY(vornak::PaletteView* palette READ palette CONSTANT)
    // The saved language choice, from the one language source that the text catalogues read too.
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY languageChanged)
    Q_PROPERTY(bool rtl READ rtl NOTIFY languageChanged)
    Q_PROPERTY(int layoutDirection READ layoutDirection NOTIFY languageChanged)
    Q_PROPERTY(qreal textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
    Q_PROPERTY(bool animationsEnabled READ animationsEnabled WRITE setAnimationsEnabled NOTIFY animationsEnabledChanged)
    Q_PROPERTY(qreal headingLetterSpacing READ headingLetterSpacing CONSTANT)
    Q_PROPERTY(int switchMs READ switchMs CONSTANT)
    // False when the scene graph was asked to draw without shaders (the software renderer): an
    // item cannot tell before it is in a window, and an effect built meanwhile is thrown away.
    Q_PROPERTY(bool shadersAsked READ shadersAsked CONSTANT)

public:
    static constexpr int kSwitchMs = 200;

    // Created on first use with the saved "themeCode" preference.
    static Theme& instance();
    static Theme* create(QQmlEngine*, QJSEngine*);

    // "system", "light" or "dark"; anything else counts as "system".
    QString themeCode() const { return themeCode_; }
    void setThemeCode(const QString& code);
    // Reads the saved "themeCode" preference (absent or unreadable: "system") and applies it.
    Q_INVOKABLE void loadSavedTheme();

    bool systemDark() const { return systemDark_; }
    void setSystemDark(bool dark);

    Brightness brightness() const;
    bool dark() const { return brightness() == Brightness::dark; }
    TokensView* tokens() const;
    PaletteView* palette() const { return palette_; }
    // The toolkit and kit themes of the brightness in force.
    ToolkitThemePtr toolkitTheme() const { return appThemeFor(brightness()); }
    KitThemePtr kitTheme() const { return kitThemeFor(brightness()); }

    QString languageCode() const;
    bool rtl() const { return layoutDirection() == Qt::RightToLeft; }
    int layoutDirection() const;

    qreal textScale() const { return textScale_; }
    void setTextScale(qreal scale);

    bool animationsEnabled() const { return animationsEnabled_; }
    void setAnimationsEnabled(bool on);
    // Ends a running palette animation at its target.
    void finishAnimation();
    bool animating() const { return animation_.state() == QAbstractAnimation::Running; }

    qreal headingLetterSpacing() const { return vornak::headingLetterSpacing(); }
    int switchMs() const { return kSwitchMs; }
    bool shadersAsked() const;

    // Text styles for QML. A weight of 0 means none (the font's own weight); sizes are logical pixels.
    Q_INVOKABLE QFont body(qreal size, int weight = 0, qreal letterSpacing = 0) const;
    Q_INVOKABLE QFont heading(qreal size, qreal letterSpacing = 0) const;
    // The Latin wordmark in the heading face: it keeps its letter spacing in right-to-left
    // layouts, where spacing is dropped only because it would break joined Persian letters.
    Q_INVOKABLE QFont wordmark(qreal size, qreal letterSpacing) const;
    Q_INVOKABLE QFont mono() const;
    // A style of the kit's text theme by name ("muted", "small", "heading4", ...), and its line height.
    Q_INVOKABLE QFont kit(const QString& name, int weight = 0) const;
    Q_INVOKABLE qreal kitLineHeight(const QString& name) const;
    Q_INVOKABLE qreal bottomSafeGap(qreal bottomInset) const { return vornak::bottomSafeGap(bottomInset); }
    // The standard controls' colours of the brightness in force, by name ("tooltipBackground", ...).
    Q_INVOKABLE QVariantMap controlColors() const { return toolkitTheme()->controls.toVariantMap(); }
    Q_INVOKABLE QColor alpha(const QColor& color, qreal opacity) const { return withOpacity(color, opacity); }

signals:
    void themeCodeChanged();
    void systemDarkChanged();
    void brightnessChanged();
    void languageChanged();
    void textScaleChanged();
    void animationsEnabledChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Theme();
    void applyBrightness(bool animate);
    static bool detectSystemDark();

    QString themeCode_ = QStringLiteral("system");
    bool systemDark_ = false;
    qreal textScale_ = 1.0;
    bool animationsEnabled_ = true;
    Brightness shown_ = Brightness::dark;
    mutable QHash<const ThemeTokens*, TokensView*> views_;
    PaletteView* palette_ = nullptr;
    ProvidersPtr from_, to_;
    QVariantAnimation animation_;
};

}  // namespace vornak
