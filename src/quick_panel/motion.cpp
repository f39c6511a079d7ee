#include "quick_panel/motion.h"

#include <cmath>
#include <numbers>

namespace quick_panel {

double ease_in_out(double t) {
    if (t < 0.5)
        return 2 * t * t;
    const double u = 2 - 2 * t;
    return 1 - u * u / 2;
}

double pulse(double t, double a, double b) {
    const double s = std::sin(2 * std::numbers::pi * t);
    return a + (b - a) * (((s + s * s * s) / 2) + 1) / 2;
}

double loading_left(double t) {
    return 1.4 * ease_in_out(t) - 0.4;
}

double breathing(double t) {
    return pulse(t, 0.35, 0.90);
}

double shine_left(double t) {
    return ease_in_out(t) * 176 - 56;
}

double progress(long long elapsed_ms, int period_ms) {
    if (period_ms <= 0 || elapsed_ms < 0)
        return 0;
    return static_cast<double>(elapsed_ms % period_ms) / period_ms;
}

}  // namespace quick_panel
