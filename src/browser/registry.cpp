#include "browser/registry.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "settings/global.h"
#include "ui/actions.h"
#include "ui/channel.h"
#include "ui/executor.h"
#include "ui/keymap.h"

namespace browser {

namespace {

std::shared_ptr<finder::SearchPort>& shared_slot() {
    static std::shared_ptr<finder::SearchPort> slot;
    return slot;
}

WindowSystem& window_system() {
    static WindowSystem system;
    return system;
}

struct Promised {
    std::uint64_t tag = 0;
    std::vector<std::string> paths;
};

ui::SenderCell<Promised>& promised_cell() {
    static ui::SenderCell<Promised> cell;
    return cell;
}

const ui::RegisterAction kActions[] = {
    ui::RegisterAction{"browser::NewTab"},          ui::RegisterAction{"browser::CloseTab"},
    ui::RegisterAction{"browser::NextTab"},         ui::RegisterAction{"browser::PrevTab"},
    ui::RegisterAction{"browser::ToggleDualPane"},  ui::RegisterAction{"browser::SwitchPane"},
    ui::RegisterAction{"browser::SwapPanes"},       ui::RegisterAction{"browser::OpenInOtherPane"},
    ui::RegisterAction{"browser::CopyToOtherPane"}, ui::RegisterAction{"browser::MoveToOtherPane"},
    ui::RegisterAction{"browser::NewWindow"},
};

bool is_dir(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the top strip of a frame (its title bar) overlaps a screen enough
// to be grabbed.
bool on_some_screen(const Rect& frame, const std::vector<Rect>& screens) {
    constexpr float strip = 30, min_width = 100;
    for (const auto& s : screens) {
        float left = std::max(frame.x, s.x), right = std::min(frame.x + frame.w, s.x + s.w);
        float top = std::max(frame.y, s.y), bottom = std::min(frame.y + strip, s.y + s.h);
        if (right - left >= min_width && bottom - top >= strip / 2)
            return true;
    }
    return false;
}

}  // namespace

void set_shared(std::shared_ptr<finder::SearchPort> search) {
    shared_slot() = std::move(search);
}

std::shared_ptr<finder::SearchPort> shared() {
    return shared_slot();
}

double screen_scale() {
    const auto& ws = window_system();
    return ws.scale ? ws.scale() : 1;
}

void set_window_system(WindowSystem system) {
    window_system() = std::move(system);
}

std::array<float, 4> frame_from_saved(const std::array<float, 4>& saved, double scale) {
    const auto s = static_cast<float>(scale > 0 ? scale : 1);
    return {saved[0] / s, saved[1] / s, saved[2] / s, saved[3] / s};
}

std::array<float, 4> frame_to_save(const std::array<float, 4>& frame, double scale) {
    const auto s = static_cast<float>(scale > 0 ? scale : 1);
    return {frame[0] * s, frame[1] * s, frame[2] * s, frame[3] * s};
}

Rect choose_frame(const std::optional<std::array<float, 4>>& saved, const std::vector<Rect>& screens,
                  std::size_t open_windows) {
    Rect frame;
    bool use_saved = false;
    if (saved) {
        frame = Rect{(*saved)[0], (*saved)[1], (*saved)[2], (*saved)[3]};
        use_saved =
            frame.w >= kMinWidth && frame.h >= kMinHeight && (screens.empty() || on_some_screen(frame, screens));
    }
    if (!use_saved) {
        Rect main = screens.empty() ? Rect{0, 0, kDefaultWidth, kDefaultHeight} : screens.front();
        frame = Rect{main.x + (main.w - kDefaultWidth) / 2, main.y + (main.h - kDefaultHeight) / 2, kDefaultWidth,
                     kDefaultHeight};
    }
    float offset = 24.0f * static_cast<float>(open_windows % 8);
    frame.x += offset;
    frame.y += offset;
    return frame;
}

Browsers& Browsers::instance() {
    static Browsers registry;
    return registry;
}

void Browsers::add(Browser* browser) {
    std::erase_if(order_, [](const QPointer<Browser>& b) { return b.isNull(); });
    order_.emplace_back(browser);
}

void Browsers::note_activated(std::uint64_t id) {
    std::erase_if(order_, [](const QPointer<Browser>& b) { return b.isNull(); });
    auto it = std::find_if(order_.begin(), order_.end(), [&](const QPointer<Browser>& b) { return b->id() == id; });
    if (it == order_.end())
        return;
    QPointer<Browser> b = *it;
    order_.erase(it);
    order_.insert(order_.begin(), b);
}

Browser* Browsers::find(std::uint64_t id) const {
    for (const auto& b : order_) {
        if (b && b->id() == id)
            return b.data();
    }
    return nullptr;
}

std::vector<Browser*> Browsers::all() const {
    std::vector<Browser*> out;
    for (const auto& b : order_) {
        if (b)
            out.push_back(b.data());
    }
    return out;
}

Browser* Browsers::front() const {
    for (const auto& b : order_) {
        if (b)
            return b.data();
    }
    return nullptr;
}

void init() {
    static bool done = false;
    if (done)
        return;
    done = true;
    ui::Keymap::app().add({
        {"cmd-n", "browser::NewWindow", ""},
        {"cmd-t", "browser::NewTab", "Browser"},
        {"cmd-w", "browser::CloseTab", "Browser"},
        {"ctrl-tab", "browser::NextTab", "Browser"},
        {"ctrl-shift-tab", "browser::PrevTab", "Browser"},
        {"cmd-shift-]", "browser::NextTab", "Browser"},
        {"cmd-shift-[", "browser::PrevTab", "Browser"},
        {"cmd-alt-s", "browser::ToggleDualPane", "Browser"},
        {"cmd-alt-u", "browser::SwapPanes", "split"},
        {"cmd-alt-o", "browser::OpenInOtherPane", "Browser"},
        {"tab", "browser::SwitchPane", "split"},
        {"f5", "browser::CopyToOtherPane", "split"},
        {"f6", "browser::MoveToOtherPane", "split"},
    });
    auto [tx, rx] = ui::channel<Promised>();
    promised_cell().set(tx);
    // The receiver lives for the whole run.
    static std::optional<ui::Receiver<Promised>> receiver;
    receiver.emplace(std::move(rx));
    receiver->listen(QCoreApplication::instance(), [](Promised message) {
        Browser* b = Browsers::instance().find(message.tag);
        if (!b || !b->primary())
            return;
        finder::Finder* tab = b->primary();
        auto dest = tab->drop_folder();
        if (!dest) {
            tab->show_notice("The files couldn't be put here; open a folder first.");
            return;
        }
        tab->transfer(message.paths, *dest, 2);
    });
}

std::string new_window_folder() {
    if (settings::installed()) {
        const auto& chosen = settings::current().new_window_folder;
        if (chosen && is_dir(*chosen))
            return *chosen;
    }
    const char* home = std::getenv("HOME");
    if (home && is_dir(home))
        return home;
    return "/";
}

Browser* open(const std::string& folder, std::optional<std::string> select) {
    auto& ws = window_system();
    std::size_t count = ws.window_count ? ws.window_count() : Browsers::instance().all().size();
    std::vector<Rect> screens = ws.screens ? ws.screens() : std::vector<Rect>{};
    std::optional<std::array<float, 4>> saved;
    bool split = false;
    if (settings::installed()) {
        saved = settings::current().window_frame;
        split = settings::current().dual_pane;
        if (saved)
            saved = frame_from_saved(*saved, screen_scale());
    }
    Rect frame = choose_frame(saved, screens, count);
    auto* browser = new Browser(folder, std::move(select), split);
    if (ws.make_window && !ws.make_window(*browser, frame)) {
        std::fprintf(stderr, "couldn't open a window: the window system refused it\n");
        delete browser;
        return nullptr;
    }
    Browsers::instance().add(browser);
    QObject::connect(browser, &Browser::close_requested, browser, [browser] { browser->deleteLater(); });
    return browser;
}

Browser* front_browser() {
    return Browsers::instance().front();
}

std::optional<std::string> front_folder() {
    Browser* b = front_browser();
    if (!b || !b->primary())
        return std::nullopt;
    return b->primary()->folder;
}

void show(std::optional<std::string> folder, bool whole_mac) {
    Browser* b = front_browser();
    bool just_opened = false;
    if (!b) {
        b = open(folder ? *folder : new_window_folder());
        just_opened = b != nullptr;
        if (!b)
            b = front_browser();
    }
    auto& ws = window_system();
    if (b && b->primary()) {
        finder::Finder* tab = b->primary();
        if (folder && !just_opened) {
            tab->navigate(*folder);
            Q_EMIT tab->focus_requested();
        }
        if (whole_mac) {
            tab->this_mac = true;
            tab->search_for(false);
            Q_EMIT tab->search_focus_requested();
        }
        Browsers::instance().note_activated(b->id());
        if (ws.raise)
            ws.raise(*b);
    }
    if (ws.activate_app)
        ws.activate_app();
}

void show_trash() {
    if (!front_browser())
        open(new_window_folder());
    auto& ws = window_system();
    if (Browser* b = front_browser(); b && b->primary()) {
        b->primary()->go_virtual(finder::places::Virtual{finder::places::VirtualKind::Trash, {}});
        if (ws.raise)
            ws.raise(*b);
    }
    if (ws.activate_app)
        ws.activate_app();
}

void toggle_dual_pane() {
    Browser* b = front_browser();
    if (!b)
        return;
    b->toggle_split();
    if (window_system().activate_app)
        window_system().activate_app();
}

namespace {

std::function<void(finder::Finder&)>& tidy_handler() {
    static std::function<void(finder::Finder&)> handler;
    return handler;
}

}  // namespace

void set_tidy_up_handler(std::function<void(finder::Finder&)> handler) {
    tidy_handler() = std::move(handler);
}

void tidy_up(std::optional<std::string> folder) {
    show(std::move(folder), false);
    Browser* b = front_browser();
    if (!b || !b->primary())
        return;
    QPointer<finder::Finder> tab = b->primary();
    ui::after(tab, std::chrono::milliseconds(300), [tab] {
        if (!tab)
            return;
        if (tidy_handler())
            tidy_handler()(*tab);
        else
            tab->tidy_up();
    });
}

void on_promised(std::uint64_t tag, const char* text) {
    Promised message;
    message.tag = tag;
    if (text) {
        std::string all(text);
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find('\n', start);
            if (end == std::string::npos)
                end = all.size();
            if (end > start)
                message.paths.push_back(all.substr(start, end - start));
            start = end + 1;
        }
    }
    promised_cell().send(std::move(message));
}

}  // namespace browser
