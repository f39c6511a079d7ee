#pragma once
// The clipboard watcher: records every copy into the process-wide history
// while the setting clipboard_history is on.
//
// Event-driven: the platform layer's change notifications (XFixes selection
// events on X11) and Qt's own clipboard change signal wake one thread,
// "clipboard", which sleeps on a condition variable in between, so an idle
// watcher never wakes. A pass records when the change count moved from SEEN
// or Qt reported a change since the last pass; woken by one of the two, it
// first waits (at most a second) for the other, which the same copy brings:
// one copy is read once and written once, and never before Qt has let the
// old owner's formats go (the X event can beat Qt's notice). Recording is
// clips::take over tl_pasteboard_take, which reads the clipboard on the main
// thread.
// Needs a QGuiApplication and the settings global.

namespace clips {

// Sets ENABLED and KEEP from the settings and follows their changes; starts
// the watcher thread (once per process). Main thread.
void init();
// Asks the watcher for a pass (after a change of ENABLED or PAUSED). Any thread.
void wake();

}  // namespace clips
