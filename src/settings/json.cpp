#include "settings/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <span>
#include <unordered_map>

#include "settings/json_value.h"
#include "settings/json_writer.h"

namespace settings {
namespace {

using json::Value;
using Kind = Value::Kind;
using kestrin::Error;
using kestrin::ErrorCode;
using kestrin::Ok;
using kestrin::Status;

constexpr std::array<std::string_view, 44> settings_fields{
    "show_all_extensions",
    "new_window_folder",
    "folders_on_top",
    "warn_extension_change",
    "warn_empty_trash",
    "search_this_mac",
    "typing_searches",
    "calculate_sizes",
    "sidebar",
    "favorites",
    "toolbar",
    "columns",
    "default_view",
    "folder_views",
    "show_sidebar",
    "show_path_bar",
    "show_status_bar",
    "show_preview_pane",
    "window_frame",
    "recent_servers",
    "recent_folders",
    "asked_full_disk_access",
    "take_finder_windows",
    "terminal",
    "editor",
    "quick_open_shortcut",
    "quick_open_screen",
    "quick_open_font",
    "quick_open_text_size",
    "clipboard_history",
    "clipboard_keep",
    "paste_on_return",
    "clipboard_shortcut",
    "emoji_shortcut",
    "selection_shortcut",
    "window_shortcuts",
    "window_gap",
    "quicklinks",
    "snippets",
    "snippet_expansion",
    "onboarded",
    "dual_pane",
    "lean_drawing",
    "shots",
};
constexpr std::array<std::string_view, 8> sidebar_fields{
    "recents", "airdrop", "icloud", "cloud_storage", "external_disks", "network", "tags", "trash",
};
constexpr std::array<std::string_view, 6> folder_view_fields{"view",  "sort",      "ascending",
                                                             "group", "icon_size", "text_size"};
constexpr std::array<std::string_view, 2> favorite_fields{"path", "name"};
constexpr std::array<std::string_view, 3> quicklink_fields{"name", "keyword", "link"};
constexpr std::array<std::string_view, 3> snippet_fields{"name", "keyword", "text"};
constexpr std::array<std::string_view, 17> shots_fields{
    "area",          "window", "screen",  "text", "color",  "qr",    "record_screen", "record_area",  "record_audio",
    "record_clicks", "copy",   "preview", "save", "folder", "sound", "shadow",        "tidy_desktop",
};

// Reads typed values out of a document tree; errors name where they happened.
class Reader {
public:
    Error fail(std::string message) const {
        if (!path_.empty()) {
            message += " at ";
            for (const std::string& part : path_) {
                if (part.front() != '[' && &part != &path_.front())
                    message += '.';
                message += part;
            }
        }
        return Error(ErrorCode::Corrupt, std::move(message));
    }

    Error wrong_type(const Value& v, std::string_view expected) const {
        return fail("invalid type: " + std::string(json::kind_name(v.kind)) + ", expected " + std::string(expected));
    }

    Status boolean(const Value& v, bool& out) const {
        if (v.kind != Kind::Bool)
            return wrong_type(v, "a boolean");
        out = v.boolean;
        return Ok{};
    }

    Status number(const Value& v, float& out) const {
        switch (v.kind) {
            case Kind::Unsigned:
                out = static_cast<float>(v.unsigned_value);
                return Ok{};
            case Kind::Integer:
                out = static_cast<float>(v.integer_value);
                return Ok{};
            case Kind::Decimal:
                return decimal(v.text, out);
            default:
                return wrong_type(v, "a number");
        }
    }

    Status count(const Value& v, std::uint64_t& out) const {
        if (v.kind != Kind::Unsigned)
            return wrong_type(v, "a non-negative integer");
        out = v.unsigned_value;
        return Ok{};
    }

    Status text(const Value& v, std::string& out) const {
        if (v.kind != Kind::String)
            return wrong_type(v, "a string");
        out = v.text;
        return Ok{};
    }

    Status optional_text(const Value& v, std::optional<std::string>& out) const {
        if (v.kind == Kind::Null) {
            out.reset();
            return Ok{};
        }
        if (v.kind != Kind::String)
            return wrong_type(v, "a string or null");
        out = v.text;
        return Ok{};
    }

    template <typename E>
    Status enumeration(const Value& v, E& out) const {
        if (v.kind != Kind::String)
            return wrong_type(v, "a variant name");
        std::optional<E> e = from_name<E>(v.text);
        if (!e)
            return fail("unknown variant `" + v.text + "`");
        out = *e;
        return Ok{};
    }

    // An array whose every element is read by read_item(const Value&, T&).
    template <typename T, typename F>
    Status list(const Value& v, std::vector<T>& out, F&& read_item) {
        if (v.kind != Kind::Array)
            return wrong_type(v, "an array");
        std::vector<T> items(v.items.size());
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            Segment seg(*this, "[" + std::to_string(i) + "]");
            if (Status s = read_item(v.items[i], items[i]); !s)
                return s;
        }
        out = std::move(items);
        return Ok{};
    }

    // A record as an object or as an array of its values in field order.
    // required: how many leading fields an object must hold; array_min: how
    // many values an array must hold. read_field(index, value) stores one field.
    template <typename F>
    Status record(const Value& v, std::span<const std::string_view> fields, std::size_t required, std::size_t array_min,
                  F&& read_field) {
        if (v.kind == Kind::Array) {
            if (v.items.size() > fields.size() || v.items.size() < array_min) {
                return fail("invalid length " + std::to_string(v.items.size()) + ", expected " +
                            (array_min == fields.size() ? "" : "at most ") + std::to_string(fields.size()) +
                            " elements");
            }
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                Segment seg(*this, std::string(fields[i]));
                if (Status s = read_field(i, v.items[i]); !s)
                    return s;
            }
            return Ok{};
        }
        if (v.kind != Kind::Object)
            return wrong_type(v, "an object or an array");
        std::vector<bool> seen(fields.size(), false);
        for (const auto& [key, value] : v.members) {
            std::size_t i = 0;
            while (i < fields.size() && fields[i] != key)
                ++i;
            if (i == fields.size())
                continue;  // unknown keys are skipped
            if (seen[i])
                return fail("duplicate field `" + key + "`");
            seen[i] = true;
            Segment seg(*this, key);
            if (Status s = read_field(i, value); !s)
                return s;
        }
        for (std::size_t i = 0; i < required; ++i) {
            if (!seen[i])
                return fail("missing field `" + std::string(fields[i]) + "`");
        }
        return Ok{};
    }

    // A JSON object used as a map; a repeated key keeps the later value, and
    // so does a key whose `key_of` equals an earlier key's.
    template <typename T, typename F, typename KeyOf = std::identity>
    Status map(const Value& v, std::map<std::string, T>& out, F&& read_item, KeyOf key_of = {}) {
        if (v.kind != Kind::Object)
            return wrong_type(v, "an object");
        std::map<std::string, T> result;
        std::unordered_map<std::string, std::string> spelled;  // key_of(key) -> the key kept
        for (const auto& [key, value] : v.members) {
            Segment seg(*this, key);
            T item{};
            if (Status s = read_item(value, item); !s)
                return s;
            auto [at, fresh] = spelled.try_emplace(std::string(key_of(key)), key);
            if (!fresh && at->second != key) {
                result.erase(at->second);
                at->second = key;
            }
            result.insert_or_assign(key, std::move(item));
        }
        out = std::move(result);
        return Ok{};
    }

private:
    struct Segment {
        Segment(Reader& r, std::string part) : reader(r) { reader.path_.push_back(std::move(part)); }
        ~Segment() { reader.path_.pop_back(); }
        Reader& reader;
    };

    Status decimal(const std::string& raw, float& out) const {
        const char* first = raw.data();
        const char* last = first + raw.size();
        float f = 0;
        auto res = std::from_chars(first, last, f);
        if (res.ec == std::errc() && res.ptr == last) {
            out = f;
            return Ok{};
        }
        if (res.ec == std::errc::result_out_of_range) {
            // Too small for a float rounds to zero; too large is an error.
            double d = 0;
            auto dres = std::from_chars(first, last, d);
            bool tiny = dres.ec == std::errc()
                            ? std::fabs(d) < 1
                            : raw.find("e-") != std::string::npos || raw.find("E-") != std::string::npos;
            if (tiny) {
                out = raw.front() == '-' ? -0.0f : 0.0f;
                return Ok{};
            }
        }
        return fail("number " + raw + " is out of range for a 32-bit float");
    }

    std::vector<std::string> path_;
};

Status read_sidebar(Reader& r, const Value& v, Sidebar& out) {
    bool* fields[] = {&out.recents,        &out.airdrop, &out.icloud, &out.cloud_storage,
                      &out.external_disks, &out.network, &out.tags,   &out.trash};
    return r.record(v, sidebar_fields, 0, 0, [&](std::size_t i, const Value& f) { return r.boolean(f, *fields[i]); });
}

Status read_folder_view(Reader& r, const Value& v, FolderView& out) {
    FolderView view;
    Status s = r.record(v, folder_view_fields, 0, 0, [&](std::size_t i, const Value& f) -> Status {
        switch (i) {
            case 0:
                return r.enumeration(f, view.view);
            case 1:
                return r.enumeration(f, view.sort);
            case 2:
                return r.boolean(f, view.ascending);
            case 3:
                return r.enumeration(f, view.group);
            case 4:
                return r.number(f, view.icon_size);
            default:
                return r.number(f, view.text_size);
        }
    });
    if (s)
        out = view;
    return s;
}

Status read_favorite(Reader& r, const Value& v, Favorite& out) {
    return r.record(v, favorite_fields, 1, 2, [&](std::size_t i, const Value& f) {
        return i == 0 ? r.text(f, out.path) : r.optional_text(f, out.name);
    });
}

Status read_quicklink(Reader& r, const Value& v, Quicklink& out) {
    std::string* fields[] = {&out.name, &out.keyword, &out.link};
    return r.record(v, quicklink_fields, 3, 3, [&](std::size_t i, const Value& f) { return r.text(f, *fields[i]); });
}

Status read_snippet(Reader& r, const Value& v, Snippet& out) {
    std::string* fields[] = {&out.name, &out.keyword, &out.text};
    return r.record(v, snippet_fields, 3, 3, [&](std::size_t i, const Value& f) { return r.text(f, *fields[i]); });
}

Status read_column(Reader& r, const Value& v, ColumnWidth& out) {
    if (v.kind != Kind::Array)
        return r.wrong_type(v, "an array of a column and a width");
    if (v.items.size() != 2)
        return r.fail("invalid length " + std::to_string(v.items.size()) + ", expected 2 elements");
    if (Status s = r.enumeration(v.items[0], out.column); !s)
        return s;
    return r.number(v.items[1], out.width);
}

Status read_frame(Reader& r, const Value& v, std::optional<std::array<float, 4>>& out) {
    if (v.kind == Kind::Null) {
        out.reset();
        return Ok{};
    }
    if (v.kind != Kind::Array)
        return r.wrong_type(v, "an array of 4 numbers or null");
    if (v.items.size() != 4)
        return r.fail("invalid length " + std::to_string(v.items.size()) + ", expected 4 numbers");
    std::array<float, 4> frame{};
    for (std::size_t i = 0; i < 4; ++i) {
        if (Status s = r.number(v.items[i], frame[i]); !s)
            return s;
    }
    out = frame;
    return Ok{};
}

Status read_shots(Reader& r, const Value& v, Shots& out) {
    Shots& o = out;
    std::optional<std::string>* texts[] = {&o.area,  &o.window, &o.screen,        &o.text,
                                           &o.color, &o.qr,     &o.record_screen, &o.record_area};
    bool* flags[] = {&o.record_audio, &o.record_clicks, &o.copy, &o.preview, &o.save};
    bool* late_flags[] = {&o.sound, &o.shadow, &o.tidy_desktop};
    return r.record(v, shots_fields, 0, 0, [&](std::size_t i, const Value& f) -> Status {
        if (i < 8)
            return r.optional_text(f, *texts[i]);
        if (i < 13)
            return r.boolean(f, *flags[i - 8]);
        if (i == 13)
            return r.optional_text(f, o.folder);
        return r.boolean(f, *late_flags[i - 14]);
    });
}

Status read_settings_field(Reader& r, std::size_t i, const Value& f, Settings& s) {
    auto text_item = [&](const Value& item, std::string& out) { return r.text(item, out); };
    switch (i) {
        case 0:
            return r.boolean(f, s.show_all_extensions);
        case 1:
            return r.optional_text(f, s.new_window_folder);
        case 2:
            return r.boolean(f, s.folders_on_top);
        case 3:
            return r.boolean(f, s.warn_extension_change);
        case 4:
            return r.boolean(f, s.warn_empty_trash);
        case 5:
            return r.boolean(f, s.search_this_mac);
        case 6:
            return r.boolean(f, s.typing_searches);
        case 7:
            return r.boolean(f, s.calculate_sizes);
        case 8:
            return read_sidebar(r, f, s.sidebar);
        case 9: {
            if (f.kind == Kind::Null) {
                s.favorites.reset();
                return Ok{};
            }
            std::vector<Favorite> favorites;
            Status st =
                r.list(f, favorites, [&](const Value& item, Favorite& out) { return read_favorite(r, item, out); });
            if (st)
                s.favorites = std::move(favorites);
            return st;
        }
        case 10:
            return r.list(f, s.toolbar, [&](const Value& item, Tool& out) { return r.enumeration(item, out); });
        case 11:
            return r.list(f, s.columns, [&](const Value& item, ColumnWidth& out) { return read_column(r, item, out); });
        case 12:
            return read_folder_view(r, f, s.default_view);
        case 13:
            // Two spellings of one folder ("/a" and "/a/") are one entry: the later one.
            return r.map(
                f, s.folder_views, [&](const Value& item, FolderView& out) { return read_folder_view(r, item, out); },
                [](const std::string& key) { return path_key(key); });
        case 14:
            return r.boolean(f, s.show_sidebar);
        case 15:
            return r.boolean(f, s.show_path_bar);
        case 16:
            return r.boolean(f, s.show_status_bar);
        case 17:
            return r.boolean(f, s.show_preview_pane);
        case 18:
            return read_frame(r, f, s.window_frame);
        case 19:
            return r.list(f, s.recent_servers, text_item);
        case 20:
            return r.list(f, s.recent_folders, text_item);
        case 21:
            return r.boolean(f, s.asked_full_disk_access);
        case 22:
            return r.boolean(f, s.take_finder_windows);
        case 23:
            return r.optional_text(f, s.terminal);
        case 24:
            return r.optional_text(f, s.editor);
        case 25:
            return r.text(f, s.quick_open_shortcut);
        case 26:
            return r.enumeration(f, s.quick_open_screen);
        case 27:
            return r.text(f, s.quick_open_font);
        case 28:
            return r.number(f, s.quick_open_text_size);
        case 29:
            return r.boolean(f, s.clipboard_history);
        case 30:
            return r.count(f, s.clipboard_keep);
        case 31:
            return r.boolean(f, s.paste_on_return);
        case 32:
            return r.optional_text(f, s.clipboard_shortcut);
        case 33:
            return r.optional_text(f, s.emoji_shortcut);
        case 34:
            return r.optional_text(f, s.selection_shortcut);
        case 35:
            return r.map(f, s.window_shortcuts, text_item);
        case 36:
            return r.number(f, s.window_gap);
        case 37:
            return r.list(f, s.quicklinks,
                          [&](const Value& item, Quicklink& out) { return read_quicklink(r, item, out); });
        case 38:
            return r.list(f, s.snippets, [&](const Value& item, Snippet& out) { return read_snippet(r, item, out); });
        case 39:
            return r.boolean(f, s.snippet_expansion);
        case 40:
            return r.boolean(f, s.onboarded);
        case 41:
            return r.boolean(f, s.dual_pane);
        case 42:
            return r.boolean(f, s.lean_drawing);
        default:
            return read_shots(r, f, s.shots);
    }
}

// Writing.

void write_optional_text(json::PrettyWriter& w, const std::optional<std::string>& text) {
    if (text) {
        w.value(std::string_view(*text));
    } else {
        w.null();
    }
}

void write_folder_view(json::PrettyWriter& w, const FolderView& v) {
    w.open_object();
    w.key("view");
    w.value(name_of(v.view));
    w.key("sort");
    w.value(name_of(v.sort));
    w.key("ascending");
    w.value(v.ascending);
    w.key("group");
    w.value(name_of(v.group));
    w.key("icon_size");
    w.value(v.icon_size);
    w.key("text_size");
    w.value(v.text_size);
    w.close_object();
}

void write_sidebar(json::PrettyWriter& w, const Sidebar& s) {
    const bool values[] = {s.recents,        s.airdrop, s.icloud, s.cloud_storage,
                           s.external_disks, s.network, s.tags,   s.trash};
    w.open_object();
    for (std::size_t i = 0; i < sidebar_fields.size(); ++i) {
        w.key(sidebar_fields[i]);
        w.value(values[i]);
    }
    w.close_object();
}

void write_three_texts(json::PrettyWriter& w, std::span<const std::string_view, 3> keys, const std::string& a,
                       const std::string& b, const std::string& c) {
    w.open_object();
    w.key(keys[0]);
    w.value(std::string_view(a));
    w.key(keys[1]);
    w.value(std::string_view(b));
    w.key(keys[2]);
    w.value(std::string_view(c));
    w.close_object();
}

void write_text_list(json::PrettyWriter& w, const std::vector<std::string>& list) {
    w.open_array();
    for (const std::string& item : list)
        w.value(std::string_view(item));
    w.close_array();
}

void write_shots(json::PrettyWriter& w, const Shots& s) {
    const std::optional<std::string>* texts[] = {&s.area,  &s.window, &s.screen,        &s.text,
                                                 &s.color, &s.qr,     &s.record_screen, &s.record_area};
    const bool flags[] = {s.record_audio, s.record_clicks, s.copy, s.preview, s.save};
    const bool late_flags[] = {s.sound, s.shadow, s.tidy_desktop};
    w.open_object();
    for (std::size_t i = 0; i < shots_fields.size(); ++i) {
        w.key(shots_fields[i]);
        if (i < 8) {
            write_optional_text(w, *texts[i]);
        } else if (i < 13) {
            w.value(flags[i - 8]);
        } else if (i == 13) {
            write_optional_text(w, s.folder);
        } else {
            w.value(late_flags[i - 14]);
        }
    }
    w.close_object();
}

void write_settings_field(json::PrettyWriter& w, std::size_t i, const Settings& s) {
    switch (i) {
        case 0:
            return w.value(s.show_all_extensions);
        case 1:
            return write_optional_text(w, s.new_window_folder);
        case 2:
            return w.value(s.folders_on_top);
        case 3:
            return w.value(s.warn_extension_change);
        case 4:
            return w.value(s.warn_empty_trash);
        case 5:
            return w.value(s.search_this_mac);
        case 6:
            return w.value(s.typing_searches);
        case 7:
            return w.value(s.calculate_sizes);
        case 8:
            return write_sidebar(w, s.sidebar);
        case 9:
            if (!s.favorites)
                return w.null();
            w.open_array();
            for (const Favorite& f : *s.favorites) {
                w.open_object();
                w.key("path");
                w.value(std::string_view(f.path));
                w.key("name");
                write_optional_text(w, f.name);
                w.close_object();
            }
            return w.close_array();
        case 10:
            w.open_array();
            for (Tool t : s.toolbar)
                w.value(name_of(t));
            return w.close_array();
        case 11:
            w.open_array();
            for (const ColumnWidth& c : s.columns) {
                w.open_array();
                w.value(name_of(c.column));
                w.value(c.width);
                w.close_array();
            }
            return w.close_array();
        case 12:
            return write_folder_view(w, s.default_view);
        case 13:
            w.open_object();
            for (const auto& [path, view] : s.folder_views) {
                w.key(path);
                write_folder_view(w, view);
            }
            return w.close_object();
        case 14:
            return w.value(s.show_sidebar);
        case 15:
            return w.value(s.show_path_bar);
        case 16:
            return w.value(s.show_status_bar);
        case 17:
            return w.value(s.show_preview_pane);
        case 18:
            if (!s.window_frame)
                return w.null();
            w.open_array();
            for (float f : *s.window_frame)
                w.value(f);
            return w.close_array();
        case 19:
            return write_text_list(w, s.recent_servers);
        case 20:
            return write_text_list(w, s.recent_folders);
        case 21:
            return w.value(s.asked_full_disk_access);
        case 22:
            return w.value(s.take_finder_windows);
        case 23:
            return write_optional_text(w, s.terminal);
        case 24:
            return write_optional_text(w, s.editor);
        case 25:
            return w.value(std::string_view(s.quick_open_shortcut));
        case 26:
            return w.value(name_of(s.quick_open_screen));
        case 27:
            return w.value(std::string_view(s.quick_open_font));
        case 28:
            return w.value(s.quick_open_text_size);
        case 29:
            return w.value(s.clipboard_history);
        case 30:
            return w.value(s.clipboard_keep);
        case 31:
            return w.value(s.paste_on_return);
        case 32:
            return write_optional_text(w, s.clipboard_shortcut);
        case 33:
            return write_optional_text(w, s.emoji_shortcut);
        case 34:
            return write_optional_text(w, s.selection_shortcut);
        case 35:
            // std::map keeps its keys in byte order.
            w.open_object();
            for (const auto& [id, shortcut] : s.window_shortcuts) {
                w.key(id);
                w.value(std::string_view(shortcut));
            }
            return w.close_object();
        case 36:
            return w.value(s.window_gap);
        case 37:
            w.open_array();
            for (const Quicklink& q : s.quicklinks)
                write_three_texts(w, quicklink_fields, q.name, q.keyword, q.link);
            return w.close_array();
        case 38:
            w.open_array();
            for (const Snippet& n : s.snippets)
                write_three_texts(w, snippet_fields, n.name, n.keyword, n.text);
            return w.close_array();
        case 39:
            return w.value(s.snippet_expansion);
        case 40:
            return w.value(s.onboarded);
        case 41:
            return w.value(s.dual_pane);
        case 42:
            return w.value(s.lean_drawing);
        default:
            return write_shots(w, s.shots);
    }
}

}  // namespace

kestrin::Result<Settings> from_json(std::string_view text) {
    kestrin::Result<Value> doc = json::parse(text);
    if (!doc)
        return doc.error();
    Reader reader;
    Settings settings;
    Status s = reader.record(*doc, settings_fields, 0, 0, [&](std::size_t i, const Value& f) {
        return read_settings_field(reader, i, f, settings);
    });
    if (!s)
        return s.error();
    return settings;
}

namespace {

// What read_in_parts left out, named like "snippets[1]", "sidebar.trash" or
// folder_views["/srv"].
struct Parted {
    std::vector<std::string> left_out;
};

// A list, map or record (in its object form) whose value can't be read as a
// whole, read from the entries that can be read on their own; nothing when
// the key is none of those or no entry, or the rest together, can be read.
std::optional<Parted> read_in_parts(Reader& reader, std::size_t i, const Value& value, Settings& settings) {
    const std::string_view name = settings_fields[i];
    constexpr std::size_t lists[] = {9, 10, 11, 19, 20, 37, 38}, maps[] = {13, 35}, records[] = {8, 12, 43};
    const auto among = [i](std::span<const std::size_t> set) { return std::ranges::find(set, i) != set.end(); };
    const bool list = among(lists) && value.kind == Kind::Array;
    const bool map = among(maps) && value.kind == Kind::Object;
    const bool record = among(records) && value.kind == Kind::Object;
    if (!list && !map && !record)
        return std::nullopt;
    Value kept;
    kept.kind = value.kind;
    Parted parted;
    const auto readable = [&](const Value& one) {
        Settings scratch;
        return static_cast<bool>(read_settings_field(reader, i, one, scratch));
    };
    if (list) {
        for (std::size_t j = 0; j < value.items.size(); ++j) {
            Value one;
            one.kind = Kind::Array;
            one.items.push_back(value.items[j]);
            if (readable(one))
                kept.items.push_back(value.items[j]);
            else
                parted.left_out.push_back(std::string(name) + "[" + std::to_string(j) + "]");
        }
    } else {
        for (const auto& member : value.members) {
            Value one;
            one.kind = Kind::Object;
            one.members.push_back(member);
            if (readable(one))
                kept.members.push_back(member);
            else
                parted.left_out.push_back(map ? std::string(name) + "[\"" + member.first + "\"]"
                                              : std::string(name) + "." + member.first);
        }
    }
    if (kept.items.empty() && kept.members.empty())
        return std::nullopt;
    if (!read_settings_field(reader, i, kept, settings))
        return std::nullopt;
    return parted;
}

}  // namespace

std::optional<Salvaged> salvage_json(std::string_view text) {
    std::optional<Value> doc;
    bool broken = false;
    if (kestrin::Result<Value> whole = json::parse(text)) {
        doc = std::move(*whole);
    } else if (std::optional<json::Part> part = json::parse_whole_part(text)) {
        doc = std::move(part->value);
        broken = !part->closed;
    }
    if (!doc || (doc->kind != Kind::Object && doc->kind != Kind::Array))
        return std::nullopt;
    Salvaged out;
    Reader reader;
    std::vector<bool> seen(settings_fields.size(), false);
    std::string last;
    const auto take = [&](std::size_t i, const Value& value) {
        if (seen[i])
            return;
        seen[i] = true;
        Settings before = out.settings;
        if (read_settings_field(reader, i, value, out.settings))
            return;
        out.settings = before;  // a record may have been half read
        if (std::optional<Parted> parts = read_in_parts(reader, i, value, out.settings)) {
            out.reset.insert(out.reset.end(), parts->left_out.begin(), parts->left_out.end());
            return;
        }
        out.settings = std::move(before);
        out.reset.emplace_back(settings_fields[i]);
    };
    if (doc->kind == Kind::Object) {
        for (const auto& [key, value] : doc->members) {
            last = key;
            const auto* at = std::find(settings_fields.begin(), settings_fields.end(), key);
            if (at != settings_fields.end())
                take(static_cast<std::size_t>(at - settings_fields.begin()), value);
        }
    } else {
        for (std::size_t i = 0; i < std::min(doc->items.size(), settings_fields.size()); ++i) {
            last = settings_fields[i];
            take(i, doc->items[i]);
        }
    }
    if (broken)
        out.broke_after = std::move(last);
    return out;
}

kestrin::Result<std::string> to_json(const Settings& settings) {
    json::PrettyWriter w;
    w.open_object();
    for (std::size_t i = 0; i < settings_fields.size(); ++i) {
        w.key(settings_fields[i]);
        write_settings_field(w, i, settings);
    }
    w.close_object();
    return w.finish();
}

}  // namespace settings
