#include "ui/screens/home/TourRules.h"

#include <algorithm>
#include <cmath>

namespace vornak {

std::optional<QRectF> tourHighlight(const std::optional<QRectF>& target) {
    if (!target) return std::nullopt;
    const double grow = std::min(target->height() / 7.0, 10.0);
    return target->adjusted(-grow, -grow, grow, grow);
}

bool sameTourTarget(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
    if (!a || !b) return !a && !b;
    return std::abs(a->left() - b->left()) < 0.5 && std::abs(a->top() - b->top()) < 0.5 &&
           std::abs(a->width() - b->width()) < 0.5 && std::abs(a->height() - b->height()) < 0.5;
}

TourCardPlacement placeTourCard(double width, double height, double topInset, double bottomInset,
                                const std::optional<QRectF>& highlight) {
    TourCardPlacement p;
    p.width = std::max(0.0, std::min(width - 40, 380.0));
    const double centreX = highlight ? highlight->center().x() : width / 2;
    p.left = std::clamp(centreX - p.width / 2, 20.0, std::max(width - 20 - p.width, 20.0));
    const double upper = topInset + 16;
    const double lower = height - bottomInset - 16;
    if (!highlight) {
        p.boxTop = upper;
        p.boxBottom = lower;
        return p;
    }
    p.centred = false;
    const double roomAbove = highlight->top() - 18 - upper;
    const double roomBelow = lower - highlight->bottom() - 18;
    p.above = roomAbove >= 160 || roomAbove >= roomBelow;
    if (p.above) {
        p.boxTop = upper;
        p.boxBottom = highlight->top() - 18;
    } else {
        p.boxTop = highlight->bottom() + 18;
        p.boxBottom = lower;
    }
    p.arrowOffset = std::clamp(centreX - p.left, 28.0, std::max(p.width - 28, 28.0));
    return p;
}

}  // namespace vornak
