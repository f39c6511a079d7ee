// Other applications' windows through EWMH on short-lived connections.

#include "native/tl_windows.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "native/desktop_entry.h"
#include "native/process_name.h"
#include "native/tl_core.h"
#include "native/tl_devices.h"
#include "native/tl_text.h"
#include "native/tl_x11.h"
#include "native/x11_connection.h"

namespace {

struct X {
    xcb_screen_t* screen = nullptr;  // before c, which fills it
    tl_x11::Connection c;
    X() : c(tl_x11::connect(&screen)) {}
    explicit operator bool() const { return c != nullptr; }
    xcb_atom_t atom(const char* name) { return tl_x11::atom(c.get(), name); }

    std::vector<uint32_t> cardinals(xcb_window_t w, const char* prop, xcb_atom_t type, uint32_t max = 16) {
        std::vector<uint32_t> out;
        auto* r = xcb_get_property_reply(c.get(), xcb_get_property(c.get(), 0, w, atom(prop), type, 0, max), nullptr);
        if (!r)
            return out;
        if (r->format == 32) {
            auto* v = static_cast<uint32_t*>(xcb_get_property_value(r));
            out.assign(v, v + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return out;
    }
    std::optional<xcb_window_t> active() {
        auto v = cardinals(screen->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 1);
        if (v.empty() || v[0] == 0)
            return std::nullopt;
        return v[0];
    }
    int32_t pid_of(xcb_window_t w) {
        auto v = cardinals(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, 1);
        return v.empty() ? 0 : static_cast<int32_t>(v[0]);
    }
    // A client message to the root window, as EWMH asks window managers.
    void message(xcb_window_t w, const char* type, std::initializer_list<uint32_t> data) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = w;
        e.type = atom(type);
        int i = 0;
        for (uint32_t d : data)
            e.data.data32[i++] = d;
        xcb_send_event(c.get(), 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
        xcb_flush(c.get());
    }
    // The server's current time, from a property change on a window of our own:
    // window managers refuse activations stamped older than the focused window's
    // last user action.
    xcb_timestamp_t server_time() {
        const xcb_window_t w = xcb_generate_id(c.get());
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, w, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(c.get(), XCB_PROP_MODE_APPEND, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(c.get());
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        while (xcb_generic_event_t* e = xcb_wait_for_event(c.get())) {
            const bool found = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (found)
                time = reinterpret_cast<xcb_property_notify_event_t*>(e)->time;
            std::free(e);
            if (found)
                break;
        }
        xcb_destroy_window(c.get(), w);
        return time;
    }
    // The decorations the window manager puts around a window: left, right,
    // top, bottom; all 0 without a window manager that says.
    std::vector<uint32_t> frame_extents(xcb_window_t w) {
        auto e = cardinals(w, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
        if (e.size() != 4)
            e = {0, 0, 0, 0};
        return e;
    }
    // The outer frame (decorations included) of a window, in screen pixels.
    std::optional<tl_x11::Frame> outer_frame(xcb_window_t w) {
        auto* geo = xcb_get_geometry_reply(c.get(), xcb_get_geometry(c.get(), w), nullptr);
        auto* tr = xcb_translate_coordinates_reply(c.get(), xcb_translate_coordinates(c.get(), w, screen->root, 0, 0),
                                                   nullptr);
        std::optional<tl_x11::Frame> out;
        if (geo && tr) {
            const auto e = frame_extents(w);
            out =
                tl_x11::Frame{tr->dst_x - static_cast<int>(e[0]), tr->dst_y - static_cast<int>(e[2]),
                              geo->width + static_cast<int>(e[0] + e[1]), geo->height + static_cast<int>(e[2] + e[3])};
        }
        std::free(tr);
        std::free(geo);
        return out;
    }
    void sync() { std::free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr)); }
};

std::mutex remembered_mutex;
xcb_window_t remembered_window = 0;  // guarded by remembered_mutex
int32_t remembered_pid = 0;
xcb_window_t given_window = 0;  // the last window given back, until a panel opens again

constexpr uint32_t kSourcePager = 2;
// How long a window being moved may take to leave its maximised state.
constexpr int kUnmaximiseChecks = 50;
// How long its borders may take to come back after that (a window without
// borders in either state waits this long).
constexpr int kBordersBackChecks = 15;
constexpr auto kUnmaximiseStep = std::chrono::milliseconds(10);

namespace fs = std::filesystem;

// The real path of a program named by an Exec or TryExec value, or "".
std::string program_path(const std::string& program) {
    auto found = desktop_entry::find_program(program);
    if (!found)
        return {};
    std::error_code ec;
    const fs::path real = fs::canonical(*found, ec);
    return ec ? std::string() : real.string();
}

struct AppEntry {
    std::string name, path;
};

// The first application entry, in the data folders' priority order, whose
// Exec or TryExec program is `exe`. An entry id found in a folder of higher
// priority hides the same id further down, even when it doesn't match.
std::optional<AppEntry> entry_of_program(const std::string& exe) {
    std::set<std::string> seen;
    const std::string locale = desktop_entry::message_locale();
    for (const std::string& dir : desktop_entry::data_dirs()) {
        const fs::path apps = fs::path(dir) / "applications";
        std::error_code ec;
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(apps, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".desktop" && it->is_regular_file(ec))
                files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::string id = file.lexically_relative(apps).string();
            std::replace(id.begin(), id.end(), '/', '-');
            if (!seen.insert(id).second)
                continue;
            auto entry = desktop_entry::read(file.string());
            if (!entry || entry->get("Type").value_or("") != "Application" || entry->flag("Hidden"))
                continue;
            bool same = false;
            if (auto exec = entry->get("Exec")) {
                auto words = desktop_entry::split_exec(*exec);
                same = words && !words->empty() && program_path(words->front()) == exe;
            }
            if (!same)
                if (auto try_exec = entry->get("TryExec"))
                    same = program_path(*try_exec) == exe;
            auto name = entry->localized("Name", locale);
            if (same && name && !name->empty())
                return AppEntry{*name, file.string()};
        }
    }
    return std::nullopt;
}  // EWMH source indication: a pager, trusted by window managers

}  // namespace

std::optional<tl_x11::Frame> tl_x11::front_app_window() {
    X xc;
    if (!xc)
        return std::nullopt;
    auto active = xc.active();
    if (!active)
        return std::nullopt;
    const int32_t pid = xc.pid_of(*active);
    if (pid <= 0)
        return std::nullopt;
    const xcb_atom_t normal = xc.atom("_NET_WM_WINDOW_TYPE_NORMAL"), dialog = xc.atom("_NET_WM_WINDOW_TYPE_DIALOG");
    auto stack = xc.cardinals(xc.screen->root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 4096);
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {  // top first
        if (xc.pid_of(*it) != pid)
            continue;
        const auto types = xc.cardinals(*it, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
        if (!types.empty() && types[0] != normal && types[0] != dialog)
            continue;
        auto* attrs = xcb_get_window_attributes_reply(xc.c.get(), xcb_get_window_attributes(xc.c.get(), *it), nullptr);
        const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attrs);
        if (!viewable)
            continue;
        auto frame = xc.outer_frame(*it);
        if (frame && frame->width >= 40 && frame->height >= 40)
            return frame;
    }
    return std::nullopt;
}

extern "C" {

int tl_window_get(double* x, double* y, double* width, double* height, int32_t* pid, uint64_t* key) {
    X xc;
    if (!xc)
        return 0;
    auto w = xc.active();
    if (!w)
        return 0;
    const int32_t p = xc.pid_of(*w);
    if (pid)
        *pid = p;
    if (key)
        *key = static_cast<uint64_t>(*w) ^ (static_cast<uint64_t>(static_cast<uint32_t>(p)) << 32);
    const auto frame = xc.outer_frame(*w);
    if (!frame)
        return 0;
    if (x)
        *x = frame->x;
    if (y)
        *y = frame->y;
    if (width)
        *width = frame->width;
    if (height)
        *height = frame->height;
    return 1;
}

int tl_window_min_size(double* width, double* height) {
    X xc;
    if (!xc)
        return 0;
    auto w = xc.active();
    if (!w)
        return 0;
    double least[2] = {0, 0};
    // WM_NORMAL_HINTS: flags, four unused fields, then the minimum width and
    // height, present when flag PMinSize (16) is set.
    const auto hints = xc.cardinals(*w, "WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS, 18);
    if (hints.size() >= 7 && (hints[0] & 16u)) {
        const auto extents = xc.frame_extents(*w);
        least[0] = hints[5] + static_cast<double>(extents[0] + extents[1]);
        least[1] = hints[6] + static_cast<double>(extents[2] + extents[3]);
    }
    if (width)
        *width = least[0];
    if (height)
        *height = least[1];
    return 1;
}

int tl_window_set(double x, double y, double width, double height) {
    X xc;
    if (!xc)
        return 0;
    auto w = xc.active();
    if (!w)
        return 0;
    // Leave maximised first, or the window manager keeps the maximised frame.
    const xcb_atom_t vert = xc.atom("_NET_WM_STATE_MAXIMIZED_VERT"), horz = xc.atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    const auto maximised = [&] {
        const auto state = xc.cardinals(*w, "_NET_WM_STATE", XCB_ATOM_ATOM, 32);
        return std::any_of(state.begin(), state.end(), [&](uint32_t a) { return a == vert || a == horz; });
    };
    const bool was_maximised = maximised();
    const auto maximised_extents = xc.frame_extents(*w);
    xc.message(*w, "_NET_WM_STATE", {0, vert, horz, kSourcePager});
    // A maximised frame has no borders: the ones the window gets back count
    // for its new size, so they are read once the window manager has let go
    // and put them back (it may change the state first).
    for (int i = 0; was_maximised && i < kUnmaximiseChecks && maximised(); ++i)
        std::this_thread::sleep_for(kUnmaximiseStep);
    auto extents = xc.frame_extents(*w);
    for (int i = 0; was_maximised && i < kBordersBackChecks && extents == maximised_extents; ++i) {
        std::this_thread::sleep_for(kUnmaximiseStep);
        extents = xc.frame_extents(*w);
    }
    // Gravity north-west (1): x and y place the frame's outer corner, width
    // and height size the client area. A static-gravity position would count
    // the border the client's window was created with (openbox keeps it in
    // mind after taking it away), so a terminal would land that far off.
    const uint32_t flags = 1 | (1 << 8) | (1 << 9) | (1 << 10) | (1 << 11) | (kSourcePager << 12);
    const double cw = width - extents[0] - extents[1], ch = height - extents[2] - extents[3];
    xc.message(
        *w, "_NET_MOVERESIZE_WINDOW",
        {flags, static_cast<uint32_t>(static_cast<int32_t>(std::lround(x))),
         static_cast<uint32_t>(static_cast<int32_t>(std::lround(y))),
         static_cast<uint32_t>(std::max(1L, std::lround(cw))), static_cast<uint32_t>(std::max(1L, std::lround(ch)))});
    xc.sync();
    return 1;
}

int tl_window_full_screen(void) {
    X xc;
    if (!xc)
        return 0;
    auto w = xc.active();
    if (!w)
        return 0;
    xc.message(*w, "_NET_WM_STATE", {2 /* toggle */, xc.atom("_NET_WM_STATE_FULLSCREEN"), 0, kSourcePager});
    xc.sync();
    return 1;
}

int tl_in_front(void) {
    X xc;
    if (!xc)
        return 0;
    auto w = xc.active();
    return w && xc.pid_of(*w) == static_cast<int32_t>(::getpid()) ? 1 : 0;
}

void tl_panel_remember_front(void) {
    X xc;
    std::lock_guard lock(remembered_mutex);
    remembered_window = 0;
    remembered_pid = 0;
    given_window = 0;
    if (!xc)
        return;
    auto w = xc.active();
    if (!w)
        return;
    const int32_t pid = xc.pid_of(*w);
    if (pid == static_cast<int32_t>(::getpid()))
        return;
    remembered_window = *w;
    remembered_pid = pid;
}

int tl_panel_give_back(void) {
    xcb_window_t w = 0;
    {
        std::lock_guard lock(remembered_mutex);
        w = remembered_window;
        remembered_window = 0;
        remembered_pid = 0;
    }
    if (!w || !tl_in_front())
        return 0;
    X xc;
    if (!xc)
        return 0;
    const auto ours = xc.active();
    xc.message(w, "_NET_ACTIVE_WINDOW", {kSourcePager, xc.server_time(), ours.value_or(0)});
    xc.sync();
    {
        std::lock_guard lock(remembered_mutex);
        given_window = w;
    }
    return 1;
}

int tl_panel_give_back_again(void) {
    X xc;
    if (!xc)
        return 0;
    std::lock_guard lock(remembered_mutex);
    const xcb_window_t w = given_window;
    given_window = 0;
    if (!w)
        return 0;
    const auto now = xc.active();
    if (now == w || (now && *now != xc.screen->root && xc.pid_of(*now) != static_cast<int32_t>(::getpid())))
        return 0;
    xc.message(w, "_NET_ACTIVE_WINDOW", {kSourcePager, xc.server_time(), 0});
    xc.sync();
    return 1;
}

int tl_window_activate(uint32_t window) {
    X xc;
    if (!xc || !window)
        return 0;
    const auto now = xc.active();
    xc.message(window, "_NET_ACTIVE_WINDOW", {kSourcePager, xc.server_time(), now.value_or(0)});
    xc.sync();
    return 1;
}

uint32_t tl_active_window(int* ours) {
    if (ours)
        *ours = 0;
    X xc;
    if (!xc)
        return 0;
    const auto w = xc.active();
    if (!w || *w == xc.screen->root)
        return 0;
    if (ours)
        *ours = xc.pid_of(*w) == static_cast<int32_t>(::getpid()) ? 1 : 0;
    return *w;
}

int tl_window_has_focus(uint32_t window) {
    X xc;
    if (!xc)
        return -1;
    auto* focus = xcb_get_input_focus_reply(xc.c.get(), xcb_get_input_focus(xc.c.get()), nullptr);
    if (!focus)
        return -1;
    xcb_window_t w = focus->focus;
    std::free(focus);
    // None (0) and PointerRoot (1) are no window; else up to the root.
    for (int depth = 0; w > 1 && w != xc.screen->root && depth < 64; ++depth) {
        if (w == window)
            return 1;
        auto* tree = xcb_query_tree_reply(xc.c.get(), xcb_query_tree(xc.c.get(), w), nullptr);
        if (!tree)
            break;
        w = tree->parent;
        std::free(tree);
    }
    return 0;
}

}  // extern "C"

namespace {

// "name\tpath" of a process: its program's desktop entry, else its name;
// this program is named as it names itself, entry or not.
char* app_of_pid(int32_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    const std::string exe = fs::read_symlink(proc + "/exe", ec).string();
    if (ec || exe.empty())
        return nullptr;
    if (auto entry = entry_of_program(exe))
        return tl_internal::dup(entry->name + '\t' + entry->path);
    std::string name;
    if (pid == ::getpid()) {
        char* own = tl_bundle_value("CFBundleName");
        name = own ? own : "";
        std::free(own);
    } else {
        name = process_name::whole(proc, exe);
    }
    if (name.empty())
        return nullptr;
    return tl_internal::dup(name + '\t' + exe);
}

// The two strings of WM_CLASS (instance, class); empty when unset.
std::vector<std::string> wm_class(X& xc, xcb_window_t w) {
    std::vector<std::string> out;
    auto* r = xcb_get_property_reply(
        xc.c.get(), xcb_get_property(xc.c.get(), 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
    if (!r)
        return out;
    const char* v = static_cast<const char*>(xcb_get_property_value(r));
    const int n = xcb_get_property_value_length(r);
    std::string part;
    for (int i = 0; i < n; ++i) {
        if (v[i] == '\0') {
            out.push_back(std::move(part));
            part.clear();
        } else {
            part += v[i];
        }
    }
    if (!part.empty())
        out.push_back(std::move(part));
    std::free(r);
    return out;
}

// The application entry whose StartupWMClass or id (without ".desktop") is
// one of `classes`, compared without case.
std::optional<AppEntry> entry_of_class(const std::vector<std::string>& classes) {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    std::set<std::string> wanted;
    for (const auto& c : classes)
        if (!c.empty())
            wanted.insert(lower(c));
    if (wanted.empty())
        return std::nullopt;
    std::set<std::string> seen;
    const std::string locale = desktop_entry::message_locale();
    for (const std::string& dir : desktop_entry::data_dirs()) {
        const fs::path apps = fs::path(dir) / "applications";
        std::error_code ec;
        for (fs::directory_iterator it(apps, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path file = it->path();
            if (file.extension() != ".desktop" || !seen.insert(file.filename().string()).second)
                continue;
            auto entry = desktop_entry::read(file.string());
            if (!entry || entry->get("Type").value_or("") != "Application" || entry->flag("Hidden"))
                continue;
            const bool by_class = wanted.count(lower(entry->get("StartupWMClass").value_or(""))) > 0;
            if (!by_class && !wanted.count(lower(file.stem().string())))
                continue;
            auto name = entry->localized("Name", locale);
            if (name && !name->empty())
                return AppEntry{*name, file.string()};
        }
    }
    return std::nullopt;
}

// A text property of a window (STRING or UTF8_STRING); "" when unset.
std::string text_property(X& xc, xcb_window_t w, const char* prop) {
    auto* r = xcb_get_property_reply(
        xc.c.get(), xcb_get_property(xc.c.get(), 0, w, xc.atom(prop), XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    if (!r)
        return {};
    std::string out;
    if (r->format == 8)
        out.assign(static_cast<const char*>(xcb_get_property_value(r)),
                   static_cast<std::size_t>(xcb_get_property_value_length(r)));
    std::free(r);
    return out.substr(0, out.find('\0'));
}

// The application id of a process sandboxed by Flatpak ("org.gnome.TextEditor"),
// from its /.flatpak-info; "" for any other process.
std::string flatpak_id(int32_t pid) {
    std::ifstream info("/proc/" + std::to_string(pid) + "/root/.flatpak-info");
    std::string line;
    bool application = false;
    while (std::getline(info, line)) {
        if (line.starts_with('['))
            application = line == "[Application]";
        else if (application && line.starts_with("name="))
            return line.substr(5);
    }
    return {};
}

// The desktop entry of the application a window belongs to, as the desktop
// names it: by the application id the window carries (GTK's, or its
// Flatpak's), by the program of its process, else by its WM_CLASS.
std::optional<AppEntry> entry_of_window(X& xc, xcb_window_t w, int32_t pid) {
    std::vector<std::string> ids;
    if (std::string id = text_property(xc, w, "_GTK_APPLICATION_ID"); !id.empty())
        ids.push_back(std::move(id));
    if (pid > 0)
        if (std::string id = flatpak_id(pid); !id.empty())
            ids.push_back(std::move(id));
    if (auto entry = entry_of_class(ids))
        return entry;
    if (pid > 0) {
        std::error_code ec;
        const std::string exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
        if (!ec && !exe.empty())
            if (auto entry = entry_of_program(exe))
                return entry;
    }
    return entry_of_class(wm_class(xc, w));
}

}  // namespace

extern "C" {

char* tl_front_app(void) {
    X xc;
    if (!xc)
        return nullptr;
    auto w = xc.active();
    if (!w)
        return nullptr;
    const int32_t pid = xc.pid_of(*w);
    if (pid <= 0)
        return nullptr;
    if (auto entry = entry_of_window(xc, *w, pid))
        return tl_internal::dup(entry->name + '\t' + entry->path);
    return app_of_pid(pid);
}

char* tl_clipboard_app(void) {
    X xc;
    if (!xc)
        return nullptr;
    auto* owner =
        xcb_get_selection_owner_reply(xc.c.get(), xcb_get_selection_owner(xc.c.get(), xc.atom("CLIPBOARD")), nullptr);
    const xcb_window_t w = owner ? owner->owner : XCB_NONE;
    std::free(owner);
    if (w == XCB_NONE)
        return nullptr;
    // Toolkits own the selection with a hidden window that names nobody: its
    // client leader, or a managed window of the same X client (the same
    // resource id base), tells the application.
    std::vector<xcb_window_t> windows{w};
    if (auto leader = xc.cardinals(w, "WM_CLIENT_LEADER", XCB_ATOM_WINDOW, 1); !leader.empty() && leader[0] != 0)
        windows.push_back(leader[0]);
    const uint32_t mask = xcb_get_setup(xc.c.get())->resource_id_mask;
    for (uint32_t client : xc.cardinals(xc.screen->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 1024))
        if (client != w && (client & ~mask) == (w & ~mask))
            windows.push_back(client);
    // A process's program is looked up once, however many windows it has.
    std::set<int32_t> asked;
    for (xcb_window_t candidate : windows) {
        const int32_t pid = xc.pid_of(candidate);
        if (auto entry = entry_of_window(xc, candidate, asked.insert(pid).second ? pid : 0))
            return tl_internal::dup(entry->name + '\t' + entry->path);
    }
    for (xcb_window_t candidate : windows)
        if (const int32_t pid = xc.pid_of(candidate); pid > 0)
            if (char* app = app_of_pid(pid))
                return app;
    for (xcb_window_t candidate : windows)
        if (const auto classes = wm_class(xc, candidate); !classes.empty())
            return tl_internal::dup(classes.back() + '\t');
    return nullptr;
}

int32_t tl_panel_took_from(void) {
    std::lock_guard lock(remembered_mutex);
    return remembered_pid;
}

}  // extern "C"

// Show Desktop, running applications and quitting them (declared in tl_devices.h).

namespace {

bool has_atom(const std::vector<uint32_t>& atoms, xcb_atom_t a) {
    return a != 0 && std::find(atoms.begin(), atoms.end(), a) != atoms.end();
}

struct ClientApp {
    int32_t pid = 0;
    std::vector<xcb_window_t> windows;
};

// The processes of the window manager's normal, taskbar-listed windows, in
// client-list order, this process left out.
std::vector<ClientApp> client_apps(X& xc) {
    std::vector<ClientApp> apps;
    const xcb_atom_t skip = xc.atom("_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t normal = xc.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    for (uint32_t w : xc.cardinals(xc.screen->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 4096)) {
        if (has_atom(xc.cardinals(w, "_NET_WM_STATE", XCB_ATOM_ATOM, 32), skip))
            continue;
        const auto types = xc.cardinals(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 8);
        if (!types.empty() && !has_atom(types, normal))
            continue;
        const int32_t pid = xc.pid_of(w);
        if (pid <= 0 || pid == ::getpid())
            continue;
        auto it = std::find_if(apps.begin(), apps.end(), [&](const ClientApp& a) { return a.pid == pid; });
        if (it == apps.end())
            apps.push_back({pid, {w}});
        else
            it->windows.push_back(w);
    }
    return apps;
}

}  // namespace

extern "C" {

int tl_show_desktop(void) {
    X xc;
    if (!xc)
        return 0;
    const xcb_atom_t showing = xc.atom("_NET_SHOWING_DESKTOP");
    if (!has_atom(xc.cardinals(xc.screen->root, "_NET_SUPPORTED", XCB_ATOM_ATOM, 1024), showing))
        return 0;
    const auto now = xc.cardinals(xc.screen->root, "_NET_SHOWING_DESKTOP", XCB_ATOM_CARDINAL, 1);
    const bool shown = !now.empty() && now[0] != 0;
    xc.message(xc.screen->root, "_NET_SHOWING_DESKTOP", {shown ? 0u : 1u});
    xc.sync();
    return 1;
}

int tl_leave_show_desktop(void) {
    X xc;
    if (!xc)
        return 0;
    const auto now = xc.cardinals(xc.screen->root, "_NET_SHOWING_DESKTOP", XCB_ATOM_CARDINAL, 1);
    if (now.empty() || now[0] == 0)
        return 0;
    xc.message(xc.screen->root, "_NET_SHOWING_DESKTOP", {0u});
    xc.sync();
    return 1;
}

char* tl_running_apps(void) {
    X xc;
    if (!xc)
        return tl_internal::dup("");
    std::string out;
    for (const ClientApp& app : client_apps(xc)) {
        std::error_code ec;
        const std::string exe = fs::read_symlink("/proc/" + std::to_string(app.pid) + "/exe", ec).string();
        if (ec || exe.empty())
            continue;
        // Only applications with a desktop entry count (it plays the bundle).
        auto entry = entry_of_program(exe);
        if (!entry)
            continue;
        std::string name = entry->name;
        std::replace(name.begin(), name.end(), '\t', ' ');
        std::replace(name.begin(), name.end(), '\n', ' ');
        out += std::to_string(app.pid) + '\t' + name + '\t' + entry->path + '\n';
    }
    return tl_internal::dup(out);
}

int tl_quit_app(int32_t pid, int32_t force) {
    if (pid <= 0 || pid == ::getpid())
        return 0;
    X xc;
    if (!xc)
        return 0;
    // Held before the check: if the process ends and its id is reused, the
    // descriptor still names the old one and the signal goes nowhere.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return 0;
    int done = 0;
    for (const ClientApp& app : client_apps(xc)) {
        if (app.pid != pid)
            continue;
        if (force) {
            done = ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0 ? 1 : 0;
        } else {
            for (xcb_window_t w : app.windows)
                xc.message(w, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, kSourcePager});
            xc.sync();
            done = 1;
        }
        break;
    }
    ::close(pidfd);
    return done;
}

char* tl_app_names(const char* app_path, const char* languages) {
    std::vector<std::string> names;
    auto add = [&](const std::optional<std::string>& name) {
        if (name && !name->empty() && std::find(names.begin(), names.end(), *name) == names.end())
            names.push_back(*name);
    };
    if (app_path) {
        if (auto entry = desktop_entry::read(app_path)) {
            add(entry->get("Name"));
            std::string_view rest = languages ? languages : "";
            while (!rest.empty()) {
                const size_t comma = rest.find(',');
                std::string code(rest.substr(0, comma));
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
                std::replace(code.begin(), code.end(), '-', '_');
                if (code.empty())
                    continue;
                // "pt_BR" takes Name[pt_BR], else Name[pt]; "de" takes Name[de].
                auto name = entry->get("Name[" + code + "]");
                const std::string language = code.substr(0, code.find('_'));
                if (!name && language != code)
                    name = entry->get("Name[" + language + "]");
                add(name);
            }
        }
    }
    std::string joined;
    for (const auto& n : names)
        joined += (joined.empty() ? "" : "\n") + n;
    return tl_internal::dup(joined);
}

}  // extern "C"
