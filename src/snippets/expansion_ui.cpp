#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "native/client_list.h"
#include "native/tl_pasteboard.h"
#include "native/tl_snippets.h"
#include "native/tl_windows.h"
#include "native/tl_x11.h"
#include "settings/global.h"
#include "snippets/expansion.h"
#include "snippets/paste.h"

namespace snippets {

namespace {

using namespace std::chrono_literals;

std::mutex listening_mutex;
std::vector<settings::Snippet> listening;  // guarded by listening_mutex

std::optional<std::string> clipboard_text() {
    char* raw = tl_clipboard_text();
    if (!raw)
        return std::nullopt;
    std::string text(raw);
    std::free(raw);
    return text;
}

// How the active window pastes (by its WM_CLASS).
PasteKey front_paste_key() {
    double d = 0;
    int32_t pid = 0;
    uint64_t key = 0;
    tl_window_get(&d, &d, &d, &d, &pid, &key);
    const auto window = static_cast<std::uint32_t>(key & 0xFFFF'FFFFu);
    auto& watcher = client_list::shared();
    // Until the window manager's list has been read once every window would
    // be unknown, a terminal taken for a text field: wait for it a little.
    for (int i = 0; i < 50 && watcher.available() && watcher.generation() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    auto clients = watcher.clients();
    if (!window || !clients)
        return PasteKey::CtrlV;
    for (const auto& c : *clients)
        if (c.window == window)
            return std::max(paste_key(c.wm_class), paste_key(c.wm_instance));
    return PasteKey::CtrlV;
}

Ops system_ops() {
    Ops ops;
    ops.allowed = [] { return tl_keyboard_free() != 0; };
    ops.before = [] {
        // The launcher hands the focus back as it closes: wait for it (15 ms
        // checks, at most 0.6 s), then a little more for the window to take it.
        for (int i = 0; i < 40 && tl_in_front(); ++i)
            std::this_thread::sleep_for(15ms);
        std::this_thread::sleep_for(120ms);
    };
    ops.replace = [](std::uint64_t index) -> std::optional<std::string> {
        const PasteKey key = front_paste_key();
        if (key == PasteKey::ShiftInsert)
            tl_clipboard_to_selection();
        char* after = nullptr;
        if (!tl_snippets_replace(index, static_cast<int>(key), &tl_clipboard_transient_append, &after))
            return std::nullopt;
        std::string text = after ? after : "";
        std::free(after);
        return text;
    };
    ops.save = [] { tl_clipboard_save(); };
    ops.put = [](const std::string& text) {
        if (text.find('\0') != std::string::npos)
            return false;
        tl_copy_text_transient(text.c_str());
        return true;
    };
    ops.paste = [] { press_paste(); };
    ops.lefts = [](std::size_t n) { tl_post_left(static_cast<int32_t>(n), 0); };
    ops.taken = [] { return tl_clipboard_transient_taken() != 0; };
    ops.still_ours = [] { return tl_clipboard_holds_transient() != 0; };
    ops.restore = [] { tl_clipboard_restore(); };
    ops.count = [] { return tl_pasteboard_count(); };
    ops.sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
    return ops;
}

PasteQueue& queue() {
    // Lives for the process; its thread ends with it.
    static auto* q = new PasteQueue(system_ops());
    return *q;
}

void matched(uint64_t index) {
    // The watcher calls on the main thread; the work goes to a later turn so
    // the watcher's own handling ends first.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [index] { on_match(index); }, Qt::QueuedConnection);
}

void send(Watch& watch) {
    const settings::Settings& s = settings::current();
    send_keywords(
        watch, s.snippets, s.snippet_expansion, tl_x11_available() != 0,
        [](const std::vector<std::string>& keywords) {
            std::string joined;
            for (std::size_t i = 0; i < keywords.size(); ++i) {
                if (i)
                    joined += '\n';
                for (char c : keywords[i])
                    if (c != '\0' && c != '\n')
                        joined += c;
            }
            tl_snippets_watch(joined.c_str(), &matched);
        },
        [](std::vector<settings::Snippet> list) {
            std::lock_guard lock(listening_mutex);
            listening = std::move(list);
        });
}

}  // namespace

void init() {
    static bool started = false;
    if (started)
        return;
    started = true;
    // The window manager's list, for the paste keys of the window in front,
    // is followed from now on, not from the first paste.
    client_list::shared();
    // Trust (X11 or not) can't change during a session, so the list is sent
    // now and on settings changes only: nothing wakes while idle.
    static Watch watch;
    send(watch);
    settings::observe([] { send(watch); });
}

void press_paste() {
    switch (front_paste_key()) {
        case PasteKey::CtrlV:
            tl_post_paste();
            break;
        case PasteKey::CtrlShiftV:
            tl_post_terminal_paste();
            break;
        case PasteKey::ShiftInsert:
            tl_clipboard_to_selection();
            tl_post_selection_paste();
            break;
        case PasteKey::CtrlAltV:
            tl_post_ctrl_alt_paste();
            break;
    }
}

void on_match(std::uint64_t index) {
    std::optional<settings::Snippet> snippet;
    {
        std::lock_guard lock(listening_mutex);
        if (index < listening.size())
            snippet = listening[index];
    }
    if (!snippet)
        return;
    Resolved r = resolve(snippet->text);
    Job job;
    job.keyword = index;
    job.text = std::move(r.text);
    job.lefts = r.lefts;
    queue().push(std::move(job));
}

Resolved resolve(const std::string& text) {
    return resolve_now(text, clipboard_text);
}

void paste_in(Resolved resolved) {
    Job job;
    job.text = std::move(resolved.text);
    job.lefts = resolved.lefts;
    job.wait_for_focus = true;
    queue().push(std::move(job));
}

}  // namespace snippets
