#include "clips/history.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>
#include <set>

#include "kestrin/fs.h"
#include "kestrin/log.h"
#include "settings/settings.h"
#include "settings/store.h"

namespace clips {

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

constexpr std::uint64_t kU32Max = 0xFFFF'FFFFull;

ordered what_json(const What& what) {
    ordered out = ordered::object();
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, What::Text>) {
                out["text"] = v.text;
            } else if constexpr (std::is_same_v<T, What::Link>) {
                out["link"] = v.url;
            } else if constexpr (std::is_same_v<T, What::Files>) {
                out["files"] = v.paths;
            } else {
                ordered image = ordered::object();
                image["file"] = v.file;
                image["w"] = v.w;
                image["h"] = v.h;
                image["hash"] = v.hash;
                out["image"] = std::move(image);
            }
        },
        what.value);
    return out;
}

std::optional<std::uint64_t> u64(const json& v) {
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

std::optional<std::uint32_t> u32(const json& v) {
    auto n = u64(v);
    if (!n || *n > kU32Max)
        return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

std::optional<What> what_from(const json& v) {
    if (!v.is_object() || v.size() != 1)
        return std::nullopt;
    // The key is read through the iterator: a binding to items() would
    // outlive the proxy that holds it.
    const auto first = v.begin();
    const std::string& kind = first.key();
    const json& payload = first.value();
    if (kind == "text" && payload.is_string())
        return What{What::Text{payload.get<std::string>()}};
    if (kind == "link" && payload.is_string())
        return What{What::Link{payload.get<std::string>()}};
    if (kind == "files" && payload.is_array()) {
        What::Files files;
        for (const auto& p : payload) {
            if (!p.is_string())
                return std::nullopt;
            files.paths.push_back(p.get<std::string>());
        }
        return What{std::move(files)};
    }
    if (kind == "image" && payload.is_object()) {
        auto f = payload.find("file");
        auto w = payload.find("w");
        auto h = payload.find("h");
        auto hash = payload.find("hash");
        if (f == payload.end() || w == payload.end() || h == payload.end() || hash == payload.end() || !f->is_string())
            return std::nullopt;
        auto ww = u32(*w), hh = u32(*h);
        auto hv = u64(*hash);
        if (!ww || !hh || !hv)
            return std::nullopt;
        return What{What::Image{f->get<std::string>(), *ww, *hh, *hv}};
    }
    return std::nullopt;
}

std::optional<std::optional<std::string>> optional_string(const json& v) {
    if (v.is_null())
        return std::optional<std::string>{};
    if (v.is_string())
        return std::optional<std::string>{v.get<std::string>()};
    return std::nullopt;
}

// One entry, as an object or as the array of its values in field order.
std::optional<Clip> clip_from(const json& v) {
    json id, what, app, app_path, at, pinned;
    if (v.is_object()) {
        auto get = [&](const char* key, json& out) {
            auto it = v.find(key);
            if (it == v.end())
                return false;
            out = *it;
            return true;
        };
        if (!get("id", id) || !get("what", what) || !get("at", at))
            return std::nullopt;
        get("app", app);
        get("app_path", app_path);
        get("pinned", pinned);
    } else if (v.is_array() && (v.size() == 5 || v.size() == 6)) {
        id = v[0], what = v[1], app = v[2], app_path = v[3], at = v[4];
        if (v.size() == 6)
            pinned = v[5];
    } else {
        return std::nullopt;
    }
    Clip c;
    auto i = u64(id), a = u64(at);
    auto w = what_from(what);
    auto ap = optional_string(app), pp = optional_string(app_path);
    if (!i || !a || !w || !ap || !pp || !(pinned.is_null() || pinned.is_boolean()))
        return std::nullopt;
    c.id = *i;
    c.what = std::move(*w);
    c.app = std::move(*ap);
    c.app_path = std::move(*pp);
    c.at = *a;
    c.pinned = pinned.is_boolean() && pinned.get<bool>();
    return c;
}

// "<16 lower-case hex digits>.png": the only names the history deletes.
bool recorded_name(const std::string& name) {
    if (name.size() != 20 || !name.ends_with(".png"))
        return false;
    for (std::size_t i = 0; i < 16; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool uses_file(const std::vector<Clip>& list, const std::string& file) {
    for (const Clip& c : list)
        if (const auto* image = std::get_if<What::Image>(&c.what.value); image && image->file == file)
            return true;
    return false;
}

}  // namespace

std::uint64_t system_now() {
    const auto s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

std::string to_json(const std::vector<Clip>& list) {
    ordered out = ordered::array();
    for (const Clip& c : list) {
        ordered e = ordered::object();
        e["id"] = c.id;
        e["what"] = what_json(c.what);
        e["app"] = c.app ? ordered(*c.app) : ordered(nullptr);
        e["app_path"] = c.app_path ? ordered(*c.app_path) : ordered(nullptr);
        e["at"] = c.at;
        e["pinned"] = c.pinned;
        out.push_back(std::move(e));
    }
    // Texts that aren't UTF-8 can't be JSON strings: their bad bytes become U+FFFD.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::vector<Clip> from_json(std::string_view text, bool* complete) {
    if (complete)
        *complete = true;
    // A key given twice inside an entry leaves that entry out. The callback
    // sees keys with the depth of their object; entries sit at depth 1.
    std::vector<std::set<std::string>> keys;
    std::set<std::size_t> bad;
    std::size_t entry = 0;
    auto callback = [&](int depth, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                keys.emplace_back();
                break;
            case json::parse_event_t::key:
                if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second)
                    bad.insert(entry);
                break;
            case json::parse_event_t::object_end:
                if (!keys.empty())
                    keys.pop_back();
                if (depth == 1)
                    ++entry;
                break;
            case json::parse_event_t::array_end:
            case json::parse_event_t::value:
                if (depth == 1)
                    ++entry;
                break;
            default:
                break;
        }
        return true;
    };
    json doc;
    try {
        doc = json::parse(text.begin(), text.end(), callback);
    } catch (const json::exception&) {
        if (complete)
            *complete = false;
        return {};
    }
    std::vector<Clip> out;
    if (!doc.is_array()) {
        if (complete)
            *complete = false;
        return out;
    }
    for (std::size_t i = 0; i < doc.size(); ++i) {
        std::optional<Clip> c = bad.contains(i) ? std::nullopt : clip_from(doc[i]);
        if (c)
            out.push_back(std::move(*c));
        else if (complete)
            *complete = false;
    }
    return out;
}

bool same_content(const What& a, const What& b) {
    const auto* fa = std::get_if<What::Files>(&a.value);
    const auto* fb = std::get_if<What::Files>(&b.value);
    if (!fa || !fb)
        return a == b;
    if (fa->paths.size() != fb->paths.size())
        return false;
    for (std::size_t i = 0; i < fa->paths.size(); ++i)
        if (!settings::same_path(fa->paths[i], fb->paths[i]))
            return false;
    return true;
}

std::optional<std::filesystem::path> image_in(const std::filesystem::path& folder, const Clip& clip) {
    const auto* image = std::get_if<What::Image>(&clip.what.value);
    if (!image)
        return std::nullopt;
    std::filesystem::path file(image->file);
    if (file.is_absolute())
        return file;
    return folder / file;
}

std::string ago(std::uint64_t at, std::uint64_t now) {
    const std::uint64_t e = now > at ? now - at : 0;
    if (e < 60)
        return "Just now";
    if (e < 3'600)
        return std::to_string(e / 60) + " min ago";
    if (e < 86'400)
        return std::to_string(e / 3'600) + " h ago";
    if (e < 172'800)
        return "Yesterday";
    return std::to_string(e / 86'400) + " days ago";
}

History::History(std::filesystem::path folder, Clock now) : folder_(std::move(folder)), now_(std::move(now)) {}

std::vector<Clip>& History::loaded() {
    if (!list_) {
        auto text = kestrin::fs::read_file(file().string());
        bool complete = true;
        list_ = text.ok() ? from_json(*text, &complete) : std::vector<Clip>{};
        // A file that exists but lost something is kept before it is replaced.
        keep_aside_ = text.ok() && !complete;
        // One that is there but can't be read at all (no permission, an I/O
        // error, a folder) is left alone: the next start may read it whole.
        const int err = text.ok() ? 0 : text.error().sys_errno;
        unreadable_ = !text.ok() && err != ENOENT && err != ENOTDIR;
        if (unreadable_)
            kestrin::log_line("the clipboard history couldn't be read, new clips aren't saved: " + text.error().text);
    }
    return *list_;
}

void History::save() {
    if (unreadable_)
        return;  // nothing overwrites a file that couldn't be read
    (void)kestrin::fs::make_dirs(folder_.string(), 0700);
    const std::string path = file().string();
    if (keep_aside_) {
        const std::string aside = path + ".bad-" + std::to_string(now_());
        std::error_code ec;
        // A hard link costs nothing; file systems without them get a copy.
        if (::link(path.c_str(), aside.c_str()) == 0 || errno == EEXIST || errno == ENOENT ||
            std::filesystem::copy_file(path, aside, ec))
            keep_aside_ = false;
        else
            return;  // nothing overwrites the only copy
    }
    kestrin::fs::AtomicWriteOptions options;
    options.tmp_path = (folder_ / "history.new").string();
    (void)kestrin::fs::write_file_atomic(path, to_json(*list_), options);
}

void History::drop_image(const Clip& gone, const std::vector<Clip>& list) {
    const auto* image = std::get_if<What::Image>(&gone.what.value);
    if (!image || !recorded_name(image->file) || uses_file(list, image->file))
        return;
    std::error_code ec;
    std::filesystem::remove(folder_ / image->file, ec);
}

std::vector<Clip> History::list() {
    std::lock_guard lock(mutex_);
    return loaded();
}

void History::change(const std::function<bool(std::vector<Clip>&)>& fn) {
    std::lock_guard lock(mutex_);
    if (fn(loaded()))
        save();
}

void History::set_pinned(std::uint64_t id, bool pinned) {
    change([&](std::vector<Clip>& list) {
        for (Clip& c : list)
            if (c.id == id) {
                c.pinned = pinned;
                return true;
            }
        return false;
    });
}

void History::remove(std::uint64_t id) {
    change([&](std::vector<Clip>& list) {
        auto it = std::find_if(list.begin(), list.end(), [&](const Clip& c) { return c.id == id; });
        if (it == list.end())
            return false;
        Clip gone = std::move(*it);
        list.erase(it);
        drop_image(gone, list);
        return true;
    });
}

void History::clear() {
    std::lock_guard lock(mutex_);
    std::vector<Clip>& list = loaded();
    std::erase_if(list, [](const Clip& c) { return !c.pinned; });
    save();
    // The lock stays held through the sweep, so a clip recorded meanwhile
    // can't lose its new image.
    std::set<std::string> kept;
    for (const Clip& c : list)
        if (auto p = image_in(folder_, c))
            kept.insert(settings::path_key(p->string()));
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& p = it->path();
        const std::string name = p.filename().string();
        const auto dot = name.rfind('.');
        if (dot == std::string::npos || dot == 0 || name.substr(dot + 1) != "png")
            continue;
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec) || it->is_symlink(type_ec))
            continue;
        if (!kept.contains(settings::path_key(p.string()))) {
            std::error_code rm;
            std::filesystem::remove(p, rm);
        }
    }
}

void History::touch(std::uint64_t id) {
    change([&](std::vector<Clip>& list) {
        auto it = std::find_if(list.begin(), list.end(), [&](const Clip& c) { return c.id == id; });
        if (it == list.end())
            return false;
        Clip c = std::move(*it);
        list.erase(it);
        c.at = now_();
        list.insert(list.begin(), std::move(c));
        return true;
    });
}

void History::record(Clip clip, std::size_t keep) {
    std::lock_guard lock(mutex_);
    std::vector<Clip>& list = loaded();
    const auto* new_image = std::get_if<What::Image>(&clip.what.value);
    auto same = [&](const Clip& c) {
        if (new_image) {
            const auto* old = std::get_if<What::Image>(&c.what.value);
            return old && old->hash == new_image->hash;
        }
        return same_content(clip.what, c.what);
    };
    for (const Clip& c : list)
        if (c.pinned && same(c))
            clip.pinned = true;
    // The duplicates' images are not deleted: the same hash names the same file.
    std::erase_if(list, same);
    list.insert(list.begin(), std::move(clip));
    std::vector<Clip> trimmed;
    std::size_t unpinned = 0;
    for (auto it = list.begin(); it != list.end();) {
        if (!it->pinned && ++unpinned > keep) {
            trimmed.push_back(std::move(*it));
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    for (const Clip& gone : trimmed)
        drop_image(gone, list);
    save();
}

History& history() {
    // Never destroyed: the watcher thread may still record while the process exits.
    static auto* h = new History(std::filesystem::path(settings::data_dir()) / "Clipboard");
    return *h;
}

std::vector<Clip> list() {
    return history().list();
}

void set_pinned(std::uint64_t id, bool pinned) {
    history().set_pinned(id, pinned);
}

void remove(std::uint64_t id) {
    history().remove(id);
}

void clear() {
    history().clear();
}

void touch(std::uint64_t id) {
    history().touch(id);
}

std::filesystem::path index() {
    return history().file();
}

std::optional<std::filesystem::path> image(const Clip& clip) {
    return image_in(history().folder(), clip);
}

std::string ago(std::uint64_t at) {
    return ago(at, system_now());
}

}  // namespace clips
