#include "quick_panel/emoji_lately.h"

#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "recent/recent.h"
#include "settings/store.h"

namespace quick_panel {

namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}

std::optional<std::vector<std::string>>& list() {
    static std::optional<std::vector<std::string>> l;
    return l;
}

std::string file() {
    return settings::data_dir() + "/emoji-lately.json";
}

void load_locked() {
    if (list())
        return;
    std::vector<std::string> loaded;
    std::ifstream in(file(), std::ios::binary);
    if (in) {
        std::stringstream buffer;
        buffer << in.rdbuf();
        auto doc = nlohmann::json::parse(buffer.str(), nullptr, false);
        if (!doc.is_discarded() && doc.is_array()) {
            for (const auto& v : doc) {
                if (!v.is_string()) {
                    loaded.clear();
                    break;
                }
                loaded.push_back(v.get<std::string>());
            }
        }
    }
    list() = std::move(loaded);
}

}  // namespace

void remember_emoji(const std::string& text) {
    std::lock_guard guard(lock());
    load_locked();
    auto& l = *list();
    std::erase(l, text);
    l.insert(l.begin(), text);
    if (l.size() > kEmojiLately)
        l.resize(kEmojiLately);
    std::string out;
    try {
        out = nlohmann::json(l).dump();
    } catch (const nlohmann::json::exception&) {
        return;  // not valid UTF-8: nothing written
    }
    (void)recent::write_atomically(file(), out);
}

std::vector<std::string> emoji_lately() {
    std::lock_guard guard(lock());
    load_locked();
    return *list();
}

}  // namespace quick_panel
