#pragma once
// Floating panels (the launcher, notice cards): a frameless tool window kept
// above others, on every desktop, out of the task bar and the pager, with
// rounded corners. Main thread; needs a QApplication.

#ifdef __cplusplus
class QWidget;
extern "C" {

// Makes `view`'s window a panel with corners of `radius` pixels, keeping its
// frame: window flags, and on X11 the skip-taskbar, skip-pager and above
// states and all desktops (again on every show). The corners follow every
// resize. `view` takes the focus when its window is active.
void tl_panel_setup(QWidget* view, double radius);
}
#endif
