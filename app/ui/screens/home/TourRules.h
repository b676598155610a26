#pragma once
// Where the first-run tip's card goes: the lit-up hole around the knob, the card above or below it
// with the arrow pointing at the knob, and which moves of the knob are worth a new layout.
#include <QRectF>
#include <optional>

namespace vornak {

// The knob's bounds grown on every side by a seventh of its height, at most 10.
std::optional<QRectF> tourHighlight(const std::optional<QRectF>& target);

// True when the two measurements lay out the same (both absent, or apart by less than half a
// pixel in left, top, width and height).
bool sameTourTarget(const std::optional<QRectF>& a, const std::optional<QRectF>& b);

struct TourCardPlacement {
    double left = 0;
    double width = 0;
    // The box the card sits in: at its bottom when the card stands above the knob, else at its top;
    // without a knob the card is centred in it.
    double boxTop = 0;
    double boxBottom = 0;
    bool above = false;
    bool centred = true;
    // The arrow's centre from the card's left edge; none without a knob.
    std::optional<double> arrowOffset{};
};

TourCardPlacement placeTourCard(double width, double height, double topInset, double bottomInset,
                                const std::optional<QRectF>& highlight);

}  // namespace vornak
