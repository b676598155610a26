#include "ui/shell/theme/ThemeViews.h"

namespace vornak {
namespace {
QVariantList toVariantList(const QList<qreal>& values) {
    QVariantList out;
    for (qreal v : values) out << v;
    return out;
}
}  // namespace

VnChipTone chipToneFromName(const QString& name) {
    if (name == QLatin1String("ok")) return VnChipTone::ok;
    if (name == QLatin1String("warn")) return VnChipTone::warn;
    if (name == QLatin1String("pro")) return VnChipTone::pro;
    if (name == QLatin1String("selected")) return VnChipTone::selected;
    return VnChipTone::neutral;
}

VnProgressTone progressToneFromName(const QString& name) {
    if (name == QLatin1String("success")) return VnProgressTone::success;
    if (name == QLatin1String("warning")) return VnProgressTone::warning;
    if (name == QLatin1String("danger")) return VnProgressTone::danger;
    return VnProgressTone::accent;
}

QVariantList TokensView::heroFadeOpacities() const { return toVariantList(t_->heroFadeOpacities); }
QVariantList TokensView::heroFadeStops() const { return toVariantList(t_->heroFadeStops); }

QColor TokensView::chipFill(const QString& tone) const { return t_->chipColors(chipToneFromName(tone)).fill; }
QColor TokensView::chipBorder(const QString& tone) const {
    return t_->chipColors(chipToneFromName(tone)).border.value_or(QColor(Qt::transparent));
}
QColor TokensView::chipText(const QString& tone) const { return t_->chipColors(chipToneFromName(tone)).text; }
QColor TokensView::progressColor(const QString& tone) const {
    return t_->progressColor(progressToneFromName(tone));
}

void PaletteView::set(const ThemePalette& palette) {
    if (palette == p_) return;
    p_ = palette;
    emit changed();
}

}  // namespace vornak
