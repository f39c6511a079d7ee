#include "settings_window/pages.h"

#include <cstdlib>

#include "native/user_dirs.h"
#include "windows/place.h"

namespace settings_window {

namespace {

constexpr std::string_view kSpace = " \t\n\r\f\v";

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(kSpace);
    return std::string(text.substr(first, last - first + 1));
}

// The last path component ("" for "/", none for a path ending in "..").
std::optional<std::string> last_component(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    return std::string(name);
}

// Length of the UTF-8 sequence led by `c` (1 for a stray byte).
std::size_t sequence_length(unsigned char c) {
    if (c >= 0xF0 && c < 0xF8)
        return 4;
    if (c >= 0xE0)
        return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0)
        return 2;
    return 1;
}

}  // namespace

const std::array<PageInfo, kPageCount>& pages() {
    static const std::array<PageInfo, kPageCount> table = {{
        {"General", "gearshape.fill", 0x8E8E93},
        {"Quick Open", "magnifyingglass", 0x0A84FF},
        {"Quicklinks", "link", 0x32ADE6},
        {"Snippets", "text.quote", 0xFF6482},
        {"Clipboard", "doc.on.clipboard", 0x30D158},
        {"Windows", "macwindow.on.rectangle", 0x5E5CE6},
        {"Screenshots", "camera.viewfinder", 0xBF5AF2},
        {"Sidebar", "sidebar.left", 0x0A84FF},
        {"Advanced", "gearshape.2.fill", 0x636366},
        {"Permissions", "hand.raised.fill", 0x0A84FF},
    }};
    return table;
}

std::uint8_t page_for_name(std::string_view name) {
    if (name == "quicklinks")
        return 2;
    if (name == "snippets")
        return 3;
    if (name == "permissions")
        return 9;
    return 0;
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string("/");
}

std::optional<std::string> custom_new_window_folder(const settings::Settings& s, const std::string& home) {
    if (!s.new_window_folder)
        return std::nullopt;
    const std::string& folder = *s.new_window_folder;
    for (const std::string& fixed :
         {home, user_dirs::folder("DESKTOP", "Desktop", home), user_dirs::folder("DOCUMENTS", "Documents", home),
          user_dirs::folder("DOWNLOAD", "Downloads", home), std::string("/")})
        if (settings::same_path(folder, fixed))
            return std::nullopt;
    return folder;
}

std::string other_chip_text(const std::optional<std::string>& custom) {
    if (!custom)
        return "Other…";
    const auto name = last_component(*custom);
    if (!name)
        return "Other…";
    std::string text = first_chars(*name, 24) + "…";
    for (auto at = text.find("……"); at != std::string::npos; at = text.find("……", at))
        text.replace(at, std::string_view("……").size(), "…");
    return text;
}

std::string first_chars(std::string_view text, std::size_t n) {
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size() && count < n; ++count)
        at += sequence_length(static_cast<unsigned char>(text[at]));
    return std::string(text.substr(0, std::min(at, text.size())));
}

std::string snippet_preview(std::string_view text) {
    const auto feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return first_chars(line, 60);
}

Tile quicklink_tile(std::string_view link) {
    if (link.find("://") != std::string_view::npos)
        return {"link", 0x32ADE6};
    return {"folder.fill", 0x0A84FF};
}

std::optional<std::string_view> refusal(bool snippet, const Draft& draft) {
    if (trimmed(draft.name).empty())
        return "Give it a name.";
    if (snippet && draft.body.empty())
        return "Give it some text.";
    if (!snippet && trimmed(draft.body).empty())
        return "Give it a link: a web address, or a folder's path.";
    return std::nullopt;
}

void store_item(settings::Settings& s, bool snippet, std::optional<std::size_t> index, const Draft& draft) {
    auto put = [&](auto& list, auto item) {
        if (index && *index < list.size())
            list[*index] = std::move(item);
        else
            list.push_back(std::move(item));
    };
    if (snippet)
        put(s.snippets, settings::Snippet{trimmed(draft.name), trimmed(draft.keyword), draft.body});
    else
        put(s.quicklinks, settings::Quicklink{trimmed(draft.name), trimmed(draft.keyword), trimmed(draft.body)});
}

void delete_item(settings::Settings& s, bool snippet, std::size_t index) {
    auto drop = [&](auto& list) {
        if (index < list.size())
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    };
    if (snippet)
        drop(s.snippets);
    else
        drop(s.quicklinks);
}

bool near(float stored, float value) {
    const float d = stored - value;
    return d < 0.5f && d > -0.5f;
}

void apply_preset(settings::Settings& s, int preset) {
    const auto places = windows::all_places();
    for (std::size_t i = 0; i < places.size(); ++i) {
        const auto& place = windows::info(places[i]);
        std::optional<std::string> spec;
        const auto& chosen = preset == 0 ? place.rectangle : preset == 1 ? place.spectacle : std::nullopt;
        if (chosen)
            spec = std::string(*chosen);
        hotkeys::take(s, Recording{Recording::Place, static_cast<std::uint8_t>(i)}, spec);
    }
}

const std::array<ShotRow, 8>& shot_rows() {
    static const std::array<ShotRow, 8> rows = {{
        {"rectangle.dashed", "Capture Area", "Drag out an area (Space: a window instead)"},
        {"macwindow", "Capture Window", "Click a window"},
        {"display", "Capture Screen", "The screen the pointer is on"},
        {"text.viewfinder", "Capture Text", "Copy the text in an area"},
        {"eyedropper", "Pick Color", "Copy a color's hex code"},
        {"qrcode.viewfinder", "Scan QR Code", "Read a QR code on the screen"},
        {"record.circle", "Record Screen", "A video of the screen the pointer is on (again: stop)"},
        {"rectangle.dashed.badge.record", "Record Area",
         "A video of an area you drag out (Esc: never mind; again: stop)"},
    }};
    return rows;
}

}  // namespace settings_window
