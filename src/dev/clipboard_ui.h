#pragma once
// Running a clipboard text tool on the real clipboard. Main thread.

#include "dev/tools.h"

namespace dev {

// Reads the clipboard's text, applies `tool` and, when it worked, puts the
// result on the clipboard; the clipboard is left alone otherwise. The notice
// to show. A result the clipboard can't hold (a NUL character) is reported,
// never copied cut short.
Outcome run_on_clipboard(Tool tool);

}  // namespace dev
