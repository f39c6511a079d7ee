#include "native/user_dirs.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace user_dirs {
namespace {

std::string join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (out.empty() || out.back() != '/')
        out += '/';
    return out + std::string(name);
}

}  // namespace

std::map<std::string, std::string> parse(std::string_view text, std::string_view home) {
    std::map<std::string, std::string> out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.starts_with("XDG_"))
            continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = line.substr(4, eq - 4);
        if (!key.ends_with("_DIR"))
            continue;
        key.remove_suffix(4);
        std::string_view value = line.substr(eq + 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.remove_suffix(1);
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        std::string path;
        for (std::size_t i = 0; i < value.size(); ++i) {  // the file escapes '"' and '\' with a backslash
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            path += value[i];
        }
        if (path.starts_with("$HOME"))
            path = std::string(home) + path.substr(5);
        else if (!path.starts_with("/"))
            continue;
        out[std::string(key)] = path;
    }
    return out;
}

std::map<std::string, std::string> read(std::string_view home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string dir = config && config[0] == '/' ? std::string(config) : join(home, ".config");
    std::ifstream in(join(dir, "user-dirs.dirs"), std::ios::binary);
    if (!in)
        return {};
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str(), home);
}

std::string folder(std::string_view key, std::string_view fallback, std::string_view home) {
    const auto dirs = read(home);
    const auto it = dirs.find(std::string(key));
    return it != dirs.end() ? it->second : join(home, fallback);
}

std::string folder(std::string_view key, std::string_view fallback) {
    const char* home = std::getenv("HOME");
    return folder(key, fallback, home ? home : "/");
}

}  // namespace user_dirs
