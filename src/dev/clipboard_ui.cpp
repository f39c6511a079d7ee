#include "dev/clipboard_ui.h"

#include <QCoreApplication>
#include <cstdlib>
#include <optional>
#include <string>

#include "native/tl_pasteboard.h"

namespace dev {

Outcome run_on_clipboard(Tool tool) {
    std::optional<std::string> text;
    if (char* raw = tl_clipboard_text()) {
        text = raw;
        std::free(raw);
    }
    Outcome out = run_on(tool, text ? &*text : nullptr);
    if (!out.copy)
        return out;
    if (out.result.find('\0') != std::string::npos) {
        Outcome refused = run_on(tool, nullptr);  // its "Couldn't ..." title
        refused.detail = "The result holds a character the clipboard can't take.";
        return refused;
    }
    // The X server refuses the ownership when another client took the
    // clipboard after the last event this program has seen: take in the
    // pending events (their newer time) and try again, and never say
    // "Copied" when it still didn't take.
    bool took = false;
    for (int attempt = 0; attempt < 3 && !took; ++attempt) {
        if (attempt > 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 100);
        tl_copy_text(out.result.c_str());
        char* back = tl_clipboard_text();
        took = back ? out.result == back : out.result.empty();
        std::free(back);
    }
    if (!took) {
        Outcome refused = run_on(tool, nullptr);
        refused.detail = "The clipboard didn't take the result.";
        return refused;
    }
    return out;
}

}  // namespace dev
