#pragma once
// The launcher's three waiting animations as functions of their progress t
// (0 to 1 over one period): the loading bar's sweep, a pending row's
// breathing and the shine across its bar.
//
// Pure functions; any thread.

namespace quick_panel {

inline constexpr int kLoadingMs = 1200;
inline constexpr int kBreathingMs = 1600;
inline constexpr int kShineMs = 1300;

// 2t² below one half, else 1 - (2 - 2t)² / 2.
double ease_in_out(double t);
// a + (b - a) x ((s + s³) / 2 + 1) / 2 with s = sin(2πt).
double pulse(double t, double a, double b);

// The loading bar's left edge as a fraction of the strip's width.
double loading_left(double t);
// A pending row's opacity.
double breathing(double t);
// The shine's left edge in pixels from its bar's left edge.
double shine_left(double t);

// The progress of a repeating animation of `period_ms` after `elapsed_ms`.
double progress(long long elapsed_ms, int period_ms);

}  // namespace quick_panel
