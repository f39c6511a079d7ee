#include "finder/filters.h"

#include <algorithm>
#include <array>
#include <ctime>

namespace finder::filters {

namespace {

struct KindRow {
    std::string_view label, symbol, term;
    std::vector<std::string_view> types;
};

const std::array<KindRow, kAnyKind>& kinds() {
    static const std::array<KindRow, kAnyKind> rows{{
        {"Folders", "folder", "kind:dir", {"public.folder"}},
        {"Images", "photo", "type:image", {"public.image"}},
        {"Videos", "film", "type:video", {"public.movie"}},
        {"Music", "music.note", "type:audio", {"public.audio"}},
        {"Documents", "doc.text", "type:doc", {"public.text", "public.composite-content", "com.adobe.pdf"}},
        {"PDFs", "doc.richtext", "ext:pdf", {"com.adobe.pdf"}},
        {"Presentations", "rectangle.on.rectangle", "ext:key,ppt,pptx", {"public.presentation"}},
        {"Spreadsheets", "tablecells", "ext:xls,xlsx,numbers,csv", {"public.spreadsheet"}},
        {"Archives", "archivebox", "type:archive", {"public.archive", "com.apple.disk-image"}},
        {"Apps", "app", "type:app", {"com.apple.application"}},
        {"Code", "chevron.left.forwardslash.chevron.right", "type:code", {"public.source-code"}},
        {"Fonts", "textformat", "type:font", {"public.font"}},
    }};
    return rows;
}

struct Row {
    std::string_view label, term, predicate;
};

// Date 0's term depends on the clock and is made in terms().
constexpr std::array<Row, kAnyDate> dates{{
    {"Today", "", "kMDItemFSContentChangeDate >= $time.today"},
    {"Past 7 Days", "mtime:<7d", "kMDItemFSContentChangeDate >= $time.today(-7)"},
    {"Past 30 Days", "mtime:<30d", "kMDItemFSContentChangeDate >= $time.today(-30)"},
    {"Past Year", "mtime:<1y", "kMDItemFSContentChangeDate >= $time.today(-365)"},
    {"Over a Year Ago", "mtime:>1y", "kMDItemFSContentChangeDate < $time.today(-365)"},
}};

constexpr std::array<Row, kAnySize> sizes{{
    {"Under 1 MB", "size:<1mb", "kMDItemFSSize < 1000000"},
    {"1 to 100 MB", "size:1mb..100mb", "(kMDItemFSSize >= 1000000 && kMDItemFSSize <= 100000000)"},
    {"Over 100 MB", "size:>100mb", "kMDItemFSSize > 100000000"},
    {"Over 1 GB", "size:>1gb", "kMDItemFSSize > 1000000000"},
}};

constexpr std::array<ChipInfo, 3> chip_rows{{
    {"filter-kind", "Kind", "Any Kind", kAnyKind},
    {"filter-date", "Date", "Any Time", kAnyDate},
    {"filter-size", "Size", "Any Size", kAnySize},
}};

void join(std::string& out, std::string_view part, std::string_view sep) {
    if (part.empty())
        return;
    if (!out.empty())
        out += sep;
    out += part;
}

}  // namespace

const ChipInfo& chip_info(Chip chip) {
    return chip_rows[static_cast<std::size_t>(chip)];
}

std::uint8_t Filters::value(Chip chip) const {
    switch (chip) {
        case Chip::Kind:
            return kind;
        case Chip::Date:
            return date;
        case Chip::Size:
            return size;
    }
    return 0;
}

void Filters::set(Chip chip, std::uint8_t v) {
    const std::uint8_t any_value = chip_info(chip).any;
    v = std::min(v, any_value);
    switch (chip) {
        case Chip::Kind:
            kind = v;
            break;
        case Chip::Date:
            date = v;
            break;
        case Chip::Size:
            size = v;
            break;
    }
}

bool Filters::is_set(Chip chip) const {
    return value(chip) < chip_info(chip).any;
}

std::string_view value_label(Chip chip, std::uint8_t v) {
    switch (chip) {
        case Chip::Kind:
            return v < kAnyKind ? kinds()[v].label : std::string_view();
        case Chip::Date:
            return v < kAnyDate ? dates[v].label : std::string_view();
        case Chip::Size:
            return v < kAnySize ? sizes[v].label : std::string_view();
    }
    return {};
}

std::string_view value_symbol(Chip chip, std::uint8_t v) {
    switch (chip) {
        case Chip::Kind:
            return v < kAnyKind ? kinds()[v].symbol : std::string_view();
        case Chip::Date:
            return "calendar";
        case Chip::Size:
            return "internaldrive";
    }
    return {};
}

std::vector<std::string_view> kind_content_types(std::uint8_t kind) {
    return kind < kAnyKind ? kinds()[kind].types : std::vector<std::string_view>{};
}

std::string Filters::said() const {
    std::string out;
    for (Chip chip : kChips)
        join(out, value_label(chip, value(chip)), ", ");
    return out;
}

std::string Filters::terms(std::int64_t secs_since_midnight) const {
    std::string out;
    if (kind < kAnyKind)
        join(out, kinds()[kind].term, " ");
    if (date == 0)
        join(out, "mtime:<" + std::to_string(std::max<std::int64_t>(1, secs_since_midnight)) + "s", " ");
    else if (date < kAnyDate)
        join(out, dates[date].term, " ");
    if (size < kAnySize)
        join(out, sizes[size].term, " ");
    return out;
}

std::string Filters::predicates() const {
    std::string out;
    if (kind < kAnyKind) {
        const auto& types = kinds()[kind].types;
        std::string part;
        for (auto type : types)
            join(part, "kMDItemContentTypeTree == \"" + std::string(type) + "\"", " || ");
        join(out, types.size() > 1 ? "(" + part + ")" : part, " && ");
    }
    if (date < kAnyDate)
        join(out, dates[date].predicate, " && ");
    if (size < kAnySize)
        join(out, sizes[size].predicate, " && ");
    return out;
}

std::vector<MenuItem> chip_menu(const Filters& filters, Chip chip) {
    const ChipInfo& info = chip_info(chip);
    const std::uint8_t current = filters.value(chip);
    std::vector<MenuItem> items;
    items.push_back({std::string(info.any_title), 0, current >= info.any});
    items.push_back({});
    for (std::uint8_t v = 0; v < info.any; ++v) {
        if (chip == Chip::Date && v == kAnyDate - 1)
            items.push_back({});
        items.push_back({std::string(value_label(chip, v)), v + 1, current == v});
    }
    return items;
}

std::uint8_t value_for_tag(Chip chip, int tag) {
    const std::uint8_t any_value = chip_info(chip).any;
    if (tag <= 0 || tag - 1 >= any_value)
        return any_value;
    return static_cast<std::uint8_t>(tag - 1);
}

std::int64_t seconds_since_midnight() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::int64_t secs = ((std::int64_t(now) + local.tm_gmtoff) % 86400 + 86400) % 86400;
    return std::max<std::int64_t>(1, secs);
}

}  // namespace finder::filters
