#include "dev/clipboard_ui.h"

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
    tl_copy_text(out.result.c_str());
    // The X server can refuse the ownership: never say "Copied" when it did.
    char* back = tl_clipboard_text();
    const bool took = back ? out.result == back : out.result.empty();
    std::free(back);
    if (!took) {
        Outcome refused = run_on(tool, nullptr);
        refused.detail = "The clipboard didn't take the result.";
        return refused;
    }
    return out;
}

}  // namespace dev
