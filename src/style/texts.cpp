#include "style/texts.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <memory>

#include "kestrin/fs.h"

namespace style {
namespace {

constexpr std::string_view kNoLabel = "File System";

// Longest first, so a pane path wins over its first words.
constexpr TextRule kRules[] = {
    {"Through your iPhone, or FaceTime", "Through your phone"},
    {"System Settings > General > Language & Region", "Settings > Region & Language"},
    {"System Settings > Keyboard > Keyboard Shortcuts", "Settings > Keyboard > Keyboard Shortcuts"},
    {"System Settings > Privacy & Security", "Settings > Privacy"},
    {"System Settings > Wi-Fi", "Settings > Wi-Fi"},
    {"System Preferences", "Settings"},
    {"Language & Region", "Region & Language"},
    {"Privacy & Security", "Privacy"},
    {"System Settings", "Settings"},
    {"Control Center", "Quick Settings"},
    {"Desktop & Dock", "Multitasking"},
    {"macOS didn't let it.", "The system didn't let it."},
    {"the Mac Awake", "the Computer Awake"},
    {"the menu bar item", "the status icon"},
    {"The menu bar item", "The status icon"},
    {"Your Mac", "Your Computer"},
    {"My Mac", "My Computer"},
    {"the Mac", "the computer"},
    {"The Mac", "The computer"},
    {"the whole Mac", "the whole computer"},
    {"comes with macOS", "comes with the system"},
    {"in your Library", "in your home folder"},
    {"Macintosh HD", kRootVolume},
    {"Login Items", "Startup Applications"},
    {"macOS makes room", "the system makes room"},
    {"Activity Monitor", "System Monitor"},
    {"in Finder", "in Folder"},
    {"Spotlight", "Index"},
    {"This Mac", "This Computer"},
};

bool word_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// udev escapes label bytes as \xHH.
std::string unescape_label(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            unsigned v = 0;
            if (std::sscanf(std::string(s.substr(i + 2, 2)).c_str(), "%2x", &v) == 1) {
                out.push_back(static_cast<char>(v));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// mountinfo escapes spaces and friends as \ooo.
std::string unescape_octal(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        auto octal = [&](size_t k) { return s[k] >= '0' && s[k] <= '7'; };
        if (s[i] == '\\' && i + 3 < s.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace

std::span<const TextRule> text_rules() {
    return kRules;
}

std::string local_text(std::string_view text, std::string_view root_name) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const TextRule* hit = nullptr;
        if (i == 0 || !word_char(text[i - 1])) {
            for (const TextRule& r : kRules) {
                if (text.substr(i, r.from.size()) != r.from)
                    continue;
                size_t end = i + r.from.size();
                if (end < text.size() && word_char(text[end]))
                    continue;
                hit = &r;
                break;
            }
        }
        if (!hit) {
            out.push_back(text[i++]);
            continue;
        }
        out += hit->to == kRootVolume ? root_name : hit->to;
        i += hit->from.size();
    }
    return out;
}

std::string local_text(std::string_view text) {
    return local_text(text, root_volume_name());
}

std::string root_label(std::string_view mountinfo, const std::string& by_label_dir) {
    // Fields: id parent major:minor root mount-point options ... - fstype source super-options
    unsigned major_id = 0, minor_id = 0;
    std::string source;
    size_t pos = 0;
    // A later mount on "/" hides an earlier one, so the last line wins.
    while (pos < mountinfo.size()) {
        size_t end = mountinfo.find('\n', pos);
        if (end == std::string_view::npos)
            end = mountinfo.size();
        std::string line(mountinfo.substr(pos, end - pos));
        pos = end + 1;
        char dev[64] = "", mount_point[4096] = "";
        if (std::sscanf(line.c_str(), "%*s %*s %63s %*s %4095s", dev, mount_point) != 2)
            continue;
        if (std::string_view(mount_point) != "/")
            continue;
        unsigned maj = 0, min = 0;
        if (std::sscanf(dev, "%u:%u", &maj, &min) != 2)
            continue;
        major_id = maj;
        minor_id = min;
        source.clear();
        size_t dash = line.find(" - ");
        char fstype[256] = "", src[4096] = "";
        if (dash != std::string::npos && std::sscanf(line.c_str() + dash + 3, "%255s %4095s", fstype, src) == 2) {
            source = unescape_octal(src);
        }
    }
    if (major_id == 0 && minor_id == 0 && source.empty())
        return std::string(kNoLabel);

    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(by_label_dir.c_str()), &::closedir);
    if (!dir)
        return std::string(kNoLabel);
    std::unique_ptr<char, void (*)(void*)> real_source(source.empty() ? nullptr : ::realpath(source.c_str(), nullptr),
                                                       &::free);
    while (dirent* e = ::readdir(dir.get())) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string link = by_label_dir + "/" + std::string(name);
        struct stat st {};
        bool same_device = ::stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && ::major(st.st_rdev) == major_id &&
                           ::minor(st.st_rdev) == minor_id;
        bool same_source = false;
        if (!same_device && real_source) {
            std::unique_ptr<char, void (*)(void*)> target(::realpath(link.c_str(), nullptr), &::free);
            same_source = target && std::string_view(target.get()) == real_source.get();
        }
        if (same_device || same_source)
            return unescape_label(name);
    }
    return std::string(kNoLabel);
}

const std::string& root_volume_name() {
    static const std::string name = [] {
        auto info = kestrin::fs::read_file("/proc/self/mountinfo");
        return root_label(info.ok() ? std::string_view(*info) : std::string_view(), "/dev/disk/by-label");
    }();
    return name;
}

}  // namespace style
