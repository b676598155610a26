#pragma once
// The splash's animation as functions of the cycle position t (0 to 1), so a frozen clock gives a
// fixed picture.
#include <array>

namespace vornak {

inline constexpr int kSplashFrameCount = 4;
inline constexpr double kSplashCycleMs = 14000.0;
inline constexpr double kPlainSplashCycleMs = 1400.0;

// Opacity of mascot frame `frame` (0 to 3): each fades in over 6 % of the cycle, holds until a
// quarter after it began and fades out over the next 12.5 %, overlapping the next frame's fade-in.
double splashFrameOpacity(double t, int frame);
std::array<double, kSplashFrameCount> splashFrameOpacities(double t);
// Whether mascot frame `frame` keeps its decoded picture at t: from an eighth of the cycle before
// it begins to fade in (time enough to decode it off the interface thread) until it has faded out.
// A full-window picture costs its decoding time and memory, so the other frames hold none.
bool splashFrameHeld(double t, int frame);
// The filled share of the progress line: 4 % at the start of a cycle, 94 % at its end.
double splashProgress(double t);
// Horizontal alignment (-2 to +2) of the plain splash's sliding highlight.
double plainSplashHighlightAlignment(double t);
// Position within the cycle for `elapsedMs` since the animation started.
double splashCyclePosition(double elapsedMs, double cycleMs);

}  // namespace vornak
