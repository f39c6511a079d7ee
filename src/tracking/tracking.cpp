#include "tracking/tracking.h"

#include <algorithm>

namespace tracking {
namespace {

struct Page {
    std::string_view name, before, after;  // the address around the number
};

constexpr Page kUps{"UPS", "https://www.ups.com/track?tracknum=", ""};
constexpr Page kAmazon{"Amazon", "https://track.amazon.com/tracking/", ""};
constexpr Page kUsps{"USPS", "https://tools.usps.com/go/TrackConfirmAction?tLabels=", ""};
constexpr Page kJapanPost{"Japan Post", "https://trackings.post.japanpost.jp/services/srv/search/direct?reqCodeNo1=",
                          "&locale=en"};
constexpr Page kRoyalMail{"Royal Mail", "https://www.royalmail.com/track-your-item#/tracking-results/", ""};
constexpr Page kFedEx{"FedEx", "https://www.fedex.com/fedextrack/?trknbr=", ""};
constexpr Page kDhl{"DHL", "https://www.dhl.com/global-en/home/tracking/tracking-express.html?submit=1&tracking-id=", ""};
constexpr Page kSagawa{"Sagawa Express", "https://k2k.sagawa-exp.co.jp/p/web/okurijosearch.do?okurijoNo=", ""};
constexpr Page kYamato{"Yamato Transport", "https://toi.kuronekoyamato.co.jp/cgi-bin/tneko?number01=", ""};
constexpr Page kTrack17{"17TRACK", "https://t.17track.net/en#nums=", ""};

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}
bool letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::vector<const Page*> choose(const std::string& n, bool japanese) {
    const std::size_t len = n.size();
    const bool all_digits = std::all_of(n.begin(), n.end(), digit);
    if (n.starts_with("1Z") && len == 18)
        return {&kUps};
    if (n.starts_with("TBA") && len >= 12)
        return {&kAmazon};
    if (len == 13 && letter(n[0]) && letter(n[1]) && std::all_of(n.begin() + 2, n.begin() + 11, digit) &&
        letter(n[11]) && letter(n[12])) {
        const std::string end = n.substr(11);
        if (end == "US")
            return {&kUsps};
        if (end == "JP")
            return {&kJapanPost};
        if (end == "GB")
            return {&kRoyalMail};
        return {nullptr};  // only the catch-all
    }
    if (!all_digits)
        return {};
    if (len >= 20 && len <= 22 && n[0] == '9')
        return {&kUsps, &kFedEx};
    if (len == 10)
        return japanese ? std::vector<const Page*>{&kSagawa, &kDhl} : std::vector<const Page*>{&kDhl};
    if ((len == 11 || len == 13) && japanese)
        return {&kJapanPost, &kSagawa};
    if (len == 12)
        return japanese ? std::vector<const Page*>{&kYamato, &kJapanPost, &kSagawa, &kFedEx}
                        : std::vector<const Page*>{&kFedEx, &kYamato, &kJapanPost};
    if (len == 15 || len == 20 || len == 22)
        return {&kFedEx};
    return {};
}

}  // namespace

std::vector<Carrier> carriers(std::string_view text, std::string_view currency) {
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    std::string number;
    bool prefixed = false;
    for (std::string_view prefix : {"track package ", "track parcel ", "track order ", "tracking ", "track "})
        if (std::string_view(lower).starts_with(prefix)) {
            for (char c : text.substr(prefix.size()))
                if (!space(c) && c != '-')
                    number += c;
            prefixed = true;
            break;
        }
    if (!prefixed) {
        if (std::any_of(text.begin(), text.end(), space))
            return {};
        number = std::string(text);
    }
    for (char& c : number)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (number.size() < 10 || number.size() > 34 || !std::all_of(number.begin(), number.end(), [](char c) {
            return digit(c) || letter(c);
        }) || std::none_of(number.begin(), number.end(), digit))
        return {};
    const auto pages = choose(number, currency == "JPY");
    if (pages.empty())
        return {};
    std::vector<Carrier> out;
    for (const Page* page : pages)
        if (page)
            out.push_back({std::string(page->before) + number + std::string(page->after), page->name});
    out.push_back({std::string(kTrack17.before) + number, kTrack17.name});
    return out;
}

}  // namespace tracking
