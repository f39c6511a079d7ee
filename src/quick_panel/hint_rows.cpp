#include "quick_panel/hint_rows.h"

#include <QString>
#include <QUrl>
#include <array>
#include <cstdio>
#include <system_error>

#include "commands/lookup.h"
#include "macos/media.h"
#include "text/ascii.h"

namespace quick_panel {

namespace {

constexpr std::uint32_t kQrTint = 0x636366;

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
    v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
}

Item ask_for_text() {
    return Item::Command{commands::Command{"QR Code", "Type what it's of: a link, some text",
                                           commands::Icon{commands::Icon::Symbol{kQrTint, "qrcode"}},
                                           commands::Run{commands::Run::Ask{"qr "}}, std::nullopt, std::nullopt,
                                           "QR Code"}};
}

}  // namespace

std::uint64_t qr_hash(std::string_view text) {
    std::uint64_t v0 = 0x736f6d6570736575ULL, v1 = 0x646f72616e646f6dULL, v2 = 0x6c7967656e657261ULL,
                  v3 = 0x7465646279746573ULL;
    std::string bytes(text);
    bytes.push_back(static_cast<char>(0xFF));
    const std::size_t n = bytes.size();
    const std::size_t whole = n - n % 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t m = 0;
        for (int j = 0; j < 8; ++j)
            m |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + j])) << (8 * j);
        v3 ^= m;
        sip_round(v0, v1, v2, v3);
        v0 ^= m;
    }
    std::uint64_t last = static_cast<std::uint64_t>(n & 0xFF) << 56;
    for (std::size_t j = 0; j < n % 8; ++j)
        last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[whole + j])) << (8 * j);
    v3 ^= last;
    sip_round(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xFF;
    for (int i = 0; i < 3; ++i)
        sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::optional<std::optional<std::string>> qr_asked(std::string_view q) {
    const std::string l = ascii::lower(q);
    if (l == "qr" || l == "qr code" || l == "qrcode")
        return std::optional<std::string>{};
    for (std::string_view prefix : {"qr code for ", "qr code of ", "qr code ", "qrcode ", "qr for ", "qr of ", "qr "}) {
        if (!std::string_view(l).starts_with(prefix))
            continue;
        const std::string_view text = trim(q.substr(prefix.size()));
        if (text.empty())
            return std::nullopt;
        return std::optional<std::string>{std::string(text)};
    }
    return std::nullopt;
}

Item qr_card(const std::optional<std::string>& given, const std::vector<clips::Clip>& clips,
             const std::filesystem::path& data_dir) {
    std::optional<std::string> text = given;
    if (!text) {
        for (const auto& clip : clips) {
            if (const auto* t = std::get_if<clips::What::Text>(&clip.what.value)) {
                text = t->text;
                break;
            }
            if (const auto* l = std::get_if<clips::What::Link>(&clip.what.value)) {
                text = l->url;
                break;
            }
        }
    }
    if (!text || text->empty() || data_dir.empty())
        return ask_for_text();

    const std::filesystem::path folder = data_dir / "QR";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec))
        return ask_for_text();
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(qr_hash(*text)));
    const std::filesystem::path png = folder / name;
    if (!std::filesystem::exists(png, ec)) {
        // Written aside and renamed in, so a half-written image is never reused.
        const std::filesystem::path part = folder / (std::string(name) + ".part");
        if (!macos::qr_png(*text, part.string())) {
            std::filesystem::remove(part, ec);
            return ask_for_text();
        }
        std::filesystem::rename(part, png, ec);
        if (ec) {
            std::filesystem::remove(part, ec);
            return ask_for_text();
        }
    }

    Card card;
    card.heading = "QR Code";
    card.title = *text;
    card.under = "Scan it with a phone's camera.";
    card.copy = *text;
    card.copy_label = "Copy QR Code";
    card.link = QUrl::fromLocalFile(QString::fromStdString(png.string())).toString(QUrl::FullyEncoded).toStdString();
    card.link_label = "Open in Preview";
    card.image = png.string();
    card.kind = "QR Code";
    card.symbol = "qrcode";
    card.tint = kQrTint;
    return Item::Card{std::move(card)};
}

std::optional<std::pair<std::string, Item>> unfinished_row(const unfinished::Unfinished& asked) {
    struct Look {
        std::string_view title, kind, symbol;
        std::uint32_t tint;
    };
    static constexpr std::array<Look, 7> kLooks = {{
        {"Calculator", "Calculator", "equal", 0xFF9F0A},
        {"Calculator", "Calculator", "equal", 0xFF9F0A},
        {"Currency", "Calculator", "equal", 0xFF9F0A},
        {"Bill", "Bill", "percent", 0xFF9F0A},
        {"Kitchen", "Kitchen", "fork.knife", 0xFF9F0A},
        {"Pick", "Pick", "hand.point.right.fill", 0xFF9F0A},
        {"Date", "Date", "calendar", 0xFF3B30},
    }};
    const auto topic = static_cast<std::size_t>(asked.topic);
    if (topic < kLooks.size()) {
        const Look& look = kLooks[topic];
        return std::pair{std::string(look.title),
                         Item{Item::Unfinished{asked.text, asked.hint, std::string(look.kind), look.symbol, look.tint}}};
    }
    const auto command = commands::by_key(asked.ask_key);
    if (!command)
        return std::nullopt;
    std::string_view symbol;
    std::uint32_t tint = 0;
    if (const auto* s = std::get_if<commands::Icon::Symbol>(&command->icon.value)) {
        symbol = s->name;
        tint = s->tint;
    }
    return std::pair{command->title, Item{Item::Unfinished{asked.text, asked.hint, command->title, symbol, tint}}};
}

std::optional<MapAsk> maps_asked(std::string_view query) {
    std::string_view asked = trim(query);
    while (asked.ends_with('?'))
        asked.remove_suffix(1);
    asked = trim(asked);
    const std::string l = ascii::lower(asked);
    const std::string_view lv = l;
    auto cut = [&](std::size_t from, std::size_t to) { return std::string(trim(asked.substr(from, to - from))); };

    struct Prefix {
        std::string_view text;
        std::optional<maps::Mode> mode;
    };
    static const Prefix kPrefixes[] = {
        {"walking directions to ", maps::Mode::Foot}, {"driving directions to ", maps::Mode::Car},
        {"transit directions to ", maps::Mode::Transit}, {"directions to ", std::nullopt},
        {"directions from ", std::nullopt}, {"how do i get to ", std::nullopt},
        {"how to get to ", std::nullopt}, {"how do i get from ", std::nullopt},
        {"navigate to ", maps::Mode::Car}, {"route to ", std::nullopt},
        {"take me to ", std::nullopt}, {"drive to ", maps::Mode::Car},
        {"walk to ", maps::Mode::Foot}, {"bus to ", maps::Mode::Transit},
        {"train to ", maps::Mode::Transit}, {"subway to ", maps::Mode::Transit},
        {"transit to ", maps::Mode::Transit},
    };
    for (const auto& p : kPrefixes) {
        if (!lv.starts_with(p.text))
            continue;
        const std::size_t start = p.text.size();
        if (trim(asked.substr(start)).empty())
            continue;
        maps::Map::Directions d;
        d.mode = p.mode;
        if (p.text.ends_with("from ")) {
            const std::size_t at = lv.rfind(" to ");
            if (at == std::string_view::npos || at < start)
                return std::nullopt;
            d.from = cut(start, at);
            d.to = cut(at + 4, asked.size());
        } else {
            const std::size_t at = lv.rfind(" from ");
            if (at != std::string_view::npos && at >= start) {
                d.to = cut(start, at);
                d.from = cut(at + 6, asked.size());
            } else {
                d.to = cut(start, asked.size());
            }
        }
        if (d.to.empty() || (d.from && d.from->empty()))
            return std::nullopt;
        return MapAsk{maps::Map{std::move(d)}, false};
    }

    auto search = [](std::string what, bool near) { return MapAsk{maps::Map{maps::Map::Search{std::move(what)}}, near}; };
    for (std::string_view end : {" near me", " nearby", " around me", " near here", " close by"})
        if (lv.ends_with(end))
            if (auto what = cut(0, asked.size() - end.size()); !what.empty())
                return search(std::move(what), true);
    for (std::string_view begin : {"nearby ", "near me ", "closest ", "nearest "})
        if (lv.starts_with(begin))
            if (auto what = cut(begin.size(), asked.size()); !what.empty())
                return search(std::move(what), true);
    for (std::string_view begin : {"map of ", "maps ", "show on map ", "find on map "})
        if (lv.starts_with(begin))
            if (auto what = cut(begin.size(), asked.size()); !what.empty())
                return search(std::move(what), false);
    for (std::string_view end : {" on the map", " on a map", " on map"}) {
        if (!lv.ends_with(end))
            continue;
        auto what = cut(0, asked.size() - end.size());
        const auto words = QString::fromStdString(what).split(u' ', Qt::SkipEmptyParts).size();
        if (!what.empty() && words <= 4)
            return search(std::move(what), false);
    }
    return std::nullopt;
}

Items maps_rows(const MapAsk& asked, bool korean, const std::optional<std::string>& maps_app) {
    std::string heading, detail;
    if (const auto* d = std::get_if<maps::Map::Directions>(&asked.map.value)) {
        heading = "Directions to " + d->to;
        detail = d->from ? "From " + *d->from : std::string("From where you are");
        if (d->mode) {
            switch (*d->mode) {
            case maps::Mode::Car: detail += " · driving"; break;
            case maps::Mode::Foot: detail += " · walking"; break;
            case maps::Mode::Transit: detail += " · by transit"; break;
            }
        }
    } else {
        const auto& s = std::get<maps::Map::Search>(asked.map.value);
        heading = asked.near ? "Find “" + s.query + "” Nearby" : "Show “" + s.query + "”";
        detail = asked.near ? "Near where you are" : "On the map";
    }
    Items rows;
    for (auto& [site, address] : maps::links(asked.map, korean, maps_app)) {
        const std::uint32_t tint = site == "Google Maps"     ? 0x4285F4
                                   : site == "Naver Map"     ? 0x03C75A
                                   : site == "Kakao Map"     ? 0xFFCD00
                                   : site == "OpenStreetMap" ? 0x7EBC6F
                                                             : 0x34C759;
        rows.push_back(Item::Command{commands::Command{heading + " in " + std::string(site), detail,
                                                       commands::Icon{commands::Icon::Symbol{tint, "map.fill"}},
                                                       commands::Run{commands::Run::OpenUrl{std::move(address)}},
                                                       std::nullopt, std::nullopt, "Maps"}});
    }
    return rows;
}

}  // namespace quick_panel
