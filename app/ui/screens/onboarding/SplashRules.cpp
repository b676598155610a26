#include "ui/screens/onboarding/SplashRules.h"

#include <algorithm>
#include <cmath>

namespace vornak {

namespace {
// Where frame `frame` stands in its own round: 0 as it begins to fade in.
double framePhase(double t, int frame) {
    double x = t - 0.25 * frame;
    if (x < 0) x += 1;
    return x;
}
}  // namespace

double splashFrameOpacity(double t, int frame) {
    const double x = framePhase(t, frame);
    if (x > 0.375) return 0;
    if (x < 0.06) return x / 0.06;
    if (x <= 0.25) return 1;
    return std::clamp(1 - (x - 0.25) / 0.125, 0.0, 1.0);
}

std::array<double, kSplashFrameCount> splashFrameOpacities(double t) {
    std::array<double, kSplashFrameCount> out{};
    for (int j = 0; j < kSplashFrameCount; ++j) out[j] = splashFrameOpacity(t, j);
    return out;
}

bool splashFrameHeld(double t, int frame) {
    const double x = framePhase(t, frame);
    return x <= 0.375 || x >= 0.875;
}

double splashProgress(double t) { return t * 0.9 + 0.04; }

double plainSplashHighlightAlignment(double t) { return 4 * t - 2; }

double splashCyclePosition(double elapsedMs, double cycleMs) {
    if (cycleMs <= 0 || elapsedMs <= 0) return 0;
    return std::fmod(elapsedMs, cycleMs) / cycleMs;
}

}  // namespace vornak
