#pragma once
// The shared preview panel and file-promise drops (calling rules as in
// tl_core.h). Main thread only.
//
// The panel is the application's own preview window, one per process: showing
// again while it is open re-targets it (new items, new current item) without
// reopening it, and keys it doesn't use go to the window that opened it.
// Until the window layer has registered the panel the functions do nothing
// and tl_quicklook_visible answers false.
//
// File promises (files delivered by the dragging application only after the
// drop) don't exist on Linux: drops of real files arrive as ordinary file
// URLs through the window's own drag and drop, so a registered promise
// callback is kept but never called.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Shows `paths` (joined with "\n"; empty lines are skipped) at `index`,
// clamped to the list (a negative index shows the first item).
void tl_quicklook_show(const char* paths, int64_t index);
void tl_quicklook_close(void);
int tl_quicklook_visible(void);

void tl_accept_promises(void* view, int64_t tag, void (*received)(int64_t tag, const char* paths, double x, double y));

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <functional>
#include <string>
#include <vector>

namespace tl_internal {

// What the window layer registers as the panel.
struct QuickLookPanel {
    std::function<void(const std::vector<std::string>& paths, std::size_t index)> show;
    std::function<void()> close;
    std::function<bool()> visible;
};
void set_quicklook_panel(QuickLookPanel panel);

// The items of a "\n"-joined list, empty lines skipped, and the index clamped
// to them (0 when there are none).
std::vector<std::string> quicklook_items(const char* paths);
std::size_t quicklook_index(int64_t index, std::size_t count);

}  // namespace tl_internal
#endif
