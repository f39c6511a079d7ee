#include "kestrin/content/search.h"

#include <array>

namespace kestrin::content {

std::atomic<uint64_t> READING{0};

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

constexpr std::array<uint8_t, 256> make_classes() {
    std::array<uint8_t, 256> t{};
    for (char c : std::string_view(" aeinorst"))
        t[static_cast<uint8_t>(c)] = 3;
    for (char c : std::string_view("\t\ncdhlmu"))
        t[static_cast<uint8_t>(c)] = 2;
    for (char c : std::string_view("0123456789\"(),.=_bfgpwy"))
        t[static_cast<uint8_t>(c)] = 1;
    return t;
}

constexpr std::array<uint8_t, 256> kClasses = make_classes();

}  // namespace

int8_t doc_rank(std::string_view path) {
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string_view folders = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    bool hidden = false;
    for (size_t pos = 0; pos < folders.size() && !hidden;) {
        size_t end = folders.find('/', pos);
        if (end == std::string_view::npos)
            end = folders.size();
        hidden = end > pos && folders[pos] == '.';
        pos = end + 1;
    }
    if (!hidden && !name.empty() && name[0] == '.')
        hidden = true;
    int8_t rank = hidden ? -2 : 0;
    for (std::string_view s : {".jsonl", ".ndjson", ".log", ".lock", ".sum"}) {
        if (ends_with(name, s)) {
            rank -= 1;
            break;
        }
    }
    return rank;
}

uint8_t byte_class(uint8_t byte) { return kClasses[byte]; }

}  // namespace kestrin::content
