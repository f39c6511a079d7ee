#include "maps/maps.h"

#include "dev/url_encode.h"

namespace maps {
namespace {

constexpr std::string_view kGoogle = "https://www.google.com";
constexpr std::string_view kNaver = "https://map.naver.com";
constexpr std::string_view kKakao = "https://map.kakao.com";

std::string enc(std::string_view s) {
    return dev::url_encode(s);
}

std::string naver_search(std::string_view q) {
    return std::string(kNaver) + "/p/search/" + enc(q);
}

}  // namespace

std::vector<std::pair<std::string_view, std::string>> links(const Map& map, bool korean) {
    std::vector<std::pair<std::string_view, std::string>> out;
    if (const auto* s = std::get_if<Map::Search>(&map.value)) {
        if (korean) {
            out.emplace_back("Naver Map", naver_search(s->query));
            out.emplace_back("Kakao Map", std::string(kKakao) + "/?q=" + enc(s->query));
        }
        out.emplace_back("Apple Maps", "maps://?q=" + enc(s->query));
        out.emplace_back("Google Maps", std::string(kGoogle) + "/maps/search/?api=1&query=" + enc(s->query));
        return out;
    }
    const auto& d = std::get<Map::Directions>(map.value);
    std::string apple_mode, google_mode;
    if (d.mode) {
        switch (*d.mode) {
        case Mode::Car: apple_mode = "&dirflg=d", google_mode = "&travelmode=driving"; break;
        case Mode::Foot: apple_mode = "&dirflg=w", google_mode = "&travelmode=walking"; break;
        case Mode::Transit: apple_mode = "&dirflg=r", google_mode = "&travelmode=transit"; break;
        }
    }
    if (korean) {
        out.emplace_back("Kakao Map",
                         std::string(kKakao) + "/?eName=" + enc(d.to) + (d.from ? "&sName=" + enc(*d.from) : ""));
        out.emplace_back("Naver Map", naver_search(d.to));
    }
    out.emplace_back("Apple Maps", "maps://?daddr=" + enc(d.to) + (d.from ? "&saddr=" + enc(*d.from) : "") + apple_mode);
    out.emplace_back("Google Maps", std::string(kGoogle) + "/maps/dir/?api=1&destination=" + enc(d.to) +
                                        (d.from ? "&origin=" + enc(*d.from) : "") + google_mode);
    return out;
}

}  // namespace maps
