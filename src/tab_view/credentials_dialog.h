#pragma once
// The dialog that asks for what a server wants before GVfs mounts it
// ("credentials"): GVfs's message, the user name (filled with what GVfs
// offers), the domain for Windows shares and the password, with Cancel and
// Connect. The answer goes straight back to the mount (gvfs.h); nothing of it
// is kept.
//
// Main thread only.

#include "finder/places/gvfs.h"

class QWidget;

namespace tab_view {

// Opens the dialog over `parent` (the active window when null) and answers
// once: the typed values on Connect, none on Cancel or when it is closed.
void ask_credentials(const finder::gvfs::Question& question, finder::gvfs::Answer answer, QWidget* parent = nullptr);

}  // namespace tab_view
