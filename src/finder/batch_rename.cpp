#include "finder/batch_rename.h"

#include <sys/stat.h>

#include <QList>
#include <QString>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "fileops/fileops.h"
#include "finder/selection.h"
#include "kestrin/utf8.h"

namespace finder::rename_items {

namespace {

const char* const bad_start = "Numbers start at a whole number, like 1.";

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the well-formed code point at `at`; its length in bytes, 0 when the
// bytes there are not a well-formed sequence.
size_t decode(std::string_view s, size_t at, char32_t& out) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[at + i]); };
    unsigned char lead = b(0);
    size_t len = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (len == 0 || at + len > s.size() || !kestrin::utf8::valid(s.substr(at, len)))
        return 0;
    out = len == 1 ? lead : len == 2 ? lead & 0x1F : len == 3 ? lead & 0x0F : lead & 0x07;
    for (size_t i = 1; i < len; ++i)
        out = (out << 6) | (b(i) & 0x3F);
    return len;
}

// The length of the well-formed code point that ends at `end`, 0 if none.
size_t decode_back(std::string_view s, size_t end, char32_t& out) {
    for (size_t len = 1; len <= 4 && len <= end; ++len) {
        if (decode(s, end - len, out) == len)
            return len;
    }
    return 0;
}

std::string last_component(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_part(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string replace_all(const std::string& name, const std::string& find, const std::string& with) {
    if (find.empty())
        return name;
    std::string out;
    size_t at = 0;
    for (size_t hit; (hit = name.find(find, at)) != std::string::npos; at = hit + find.size()) {
        out.append(name, at, hit - at);
        out += with;
    }
    out.append(name, at);
    return out;
}

// start + index in decimal, without overflow.
std::string number_text(std::uint64_t start, std::uint64_t index, Numbering numbering) {
    unsigned __int128 value = static_cast<unsigned __int128>(start) + index;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    if (numbering == Numbering::Counter && digits.size() < 5)
        digits.insert(0, 5 - digits.size(), '0');
    return digits;
}

std::optional<std::string> check_name(const std::string& name) {
    if (trim_white_space(name).empty())
        return std::string("A name can't be empty.");
    // A NUL byte can't be in a file name either; it is refused with the separators.
    if (name.find_first_of(std::string_view("/:\0", 3)) != std::string::npos)
        return std::string("Names can't contain “/” or “:”.");
    if (name.starts_with('.'))
        return std::string("Names can't start with “.”: those are hidden.");
    return std::nullopt;
}

struct IdentityHash {
    size_t operator()(const std::pair<dev_t, ino_t>& id) const {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.first) * 0x9E3779B97F4A7C15ull ^
                                          static_cast<std::uint64_t>(id.second));
    }
};

std::optional<std::pair<dev_t, ino_t>> identity(const std::string& path) {
    struct stat st;
    if (path.find('\0') != std::string::npos || ::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

}  // namespace

std::pair<std::string, std::string> name_parts(const std::string& name, bool plain_folder) {
    size_t dot = name.rfind('.');
    if (plain_folder || dot == std::string::npos || dot == 0)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

std::string trim_white_space(const std::string& text) {
    std::string_view s = text;
    size_t begin = 0, end = s.size();
    char32_t c;
    while (begin < end) {
        size_t len = decode(s, begin, c);
        if (len == 0 || !is_white_space(c))
            break;
        begin += len;
    }
    while (end > begin) {
        size_t len = decode_back(s, end, c);
        if (len == 0 || !is_white_space(c))
            break;
        end -= len;
    }
    return std::string(s.substr(begin, end - begin));
}

std::optional<std::uint64_t> parse_start(const std::string& text) {
    std::string t = trim_white_space(text);
    std::string_view digits = t;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        std::uint64_t d = static_cast<std::uint64_t>(ch - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

namespace {

bool is_cased(char32_t c) {
    QChar::Category cat = QChar::category(c);
    return cat == QChar::Letter_Uppercase || cat == QChar::Letter_Lowercase || cat == QChar::Letter_Titlecase;
}

bool is_case_ignorable(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
        case QChar::Letter_Modifier:
        case QChar::Symbol_Modifier:
            return true;
        default:
            return c == 0x27 || c == 0x2E || c == 0x3A || c == 0xB7 || c == 0x2018 || c == 0x2019 || c == 0x2024 ||
                   c == 0x2027;
    }
}

}  // namespace

std::string lower_case(const std::string& text) {
    // Qt lowers with the full mappings of SpecialCasing; the one context rule
    // it leaves out, the final sigma, is applied here.
    QList<uint> points = QString::fromUtf8(kestrin::utf8::lossy(text)).toUcs4();
    QString out;
    QList<uint> run;
    auto flush = [&] {
        out += QString::fromUcs4(reinterpret_cast<const char32_t*>(run.constData()), run.size()).toLower();
        run.clear();
    };
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (points[i] != 0x03A3) {
            run.push_back(points[i]);
            continue;
        }
        flush();
        qsizetype before = i - 1;
        while (before >= 0 && is_case_ignorable(points[before]))
            --before;
        qsizetype after = i + 1;
        while (after < points.size() && is_case_ignorable(points[after]))
            ++after;
        bool final = before >= 0 && is_cased(points[before]) && !(after < points.size() && is_cased(points[after]));
        out += QChar(final ? 0x03C2 : 0x03C3);
    }
    flush();
    QByteArray lowered = out.toUtf8();
    return std::string(lowered.constData(), static_cast<size_t>(lowered.size()));
}

Plan compute_plan(const std::vector<Item>& items, const Texts& texts, TextPlace place, Numbering numbering,
                  RenameMode mode) {
    Plan plan;
    auto start = parse_start(texts.start);
    if (!start) {
        plan.problem = bad_start;
        return plan;
    }
    std::unordered_map<std::string, std::size_t> limits;  // longest name per folder
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& from = items[i].path;
        std::string name = last_component(from);
        auto [stem, ext] = name_parts(name, items[i].plain_folder);
        std::string renamed;
        switch (mode) {
            case RenameMode::Replace:
                renamed = replace_all(name, texts.find, texts.replace);
                break;
            case RenameMode::Add:
                renamed = place == TextPlace::After ? stem + texts.add + ext : texts.add + name;
                break;
            case RenameMode::Format: {
                std::string number = number_text(*start, i, numbering);
                renamed = place == TextPlace::After ? texts.format + number + ext : number + texts.format + ext;
                break;
            }
        }
        if (renamed == name)
            continue;
        if (auto problem = check_name(renamed)) {
            plan.problem = std::move(problem);
            return plan;
        }
        // The rename itself would fail on a name the folder's file system
        // can't hold: said here, before anything is renamed.
        const std::string folder = folder_part(from);
        const std::string where = folder.empty() ? std::string(".") : folder;
        auto limit = limits.find(where);
        if (limit == limits.end())
            limit = limits.emplace(where, fileops::name_max(where)).first;
        if (renamed.size() > limit->second) {
            plan.problem = fileops::name_too_long(where, renamed);
            return plan;
        }
        plan.moves.emplace_back(from, folder + renamed);
    }
    if (plan.moves.empty())
        return plan;

    std::unordered_set<std::string> seen;
    for (const auto& [from, to] : plan.moves) {
        std::string new_name = last_component(to);
        // The folder and the lowered name, joined by a byte no name holds.
        if (!seen.insert(folder_part(to) + '\0' + lower_case(new_name)).second) {
            plan.problem = "More than one item would be named “" + kestrin::utf8::lossy(new_name) + "”.";
            return plan;
        }
    }

    std::unordered_map<std::pair<dev_t, ino_t>, size_t, IdentityHash> owners;
    for (size_t i = 0; i < plan.moves.size(); ++i)
        if (auto id = identity(plan.moves[i].first))
            owners.emplace(*id, i);
    for (size_t i = 0; i < plan.moves.size(); ++i) {
        auto id = identity(plan.moves[i].second);
        if (!id)
            continue;
        auto it = owners.find(*id);
        if (it == owners.end()) {
            plan.problem =
                "The name “" + kestrin::utf8::lossy(last_component(plan.moves[i].second)) + "” is already taken.";
            return plan;
        }
        if (it->second != i)
            plan.chained = true;
    }
    return plan;
}

std::vector<Item> items_of(const std::vector<listing::Entry>& shown, const std::vector<std::string>& paths) {
    const PathSet asked(paths.begin(), paths.end());
    std::vector<Item> out;
    for (const auto& entry : shown) {
        if (asked.contains(entry.path))
            out.push_back({entry.path, entry.is_dir && !listing::is_package(entry.path)});
    }
    return out;
}

void RenameItems::update_plan() {
    plan = compute_plan(items, texts, place, numbering, mode);
}

}  // namespace finder::rename_items
