#include "maps/maps.h"

#include "dev/url_encode.h"

namespace maps {
namespace {

constexpr std::string_view kGoogle = "https://www.google.com";
constexpr std::string_view kNaver = "https://map.naver.com";
constexpr std::string_view kKakao = "https://map.kakao.com";
constexpr std::string_view kOsm = "https://www.openstreetmap.org";

std::string enc(std::string_view s) {
    return dev::url_encode(s);
}

std::string naver_search(std::string_view q) {
    return std::string(kNaver) + "/p/search/" + enc(q);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> links(const Map& map, bool korean,
                                                       const std::optional<std::string>& maps_app) {
    std::vector<std::pair<std::string, std::string>> out;
    if (const auto* s = std::get_if<Map::Search>(&map.value)) {
        if (korean) {
            out.emplace_back("Naver Map", naver_search(s->query));
            out.emplace_back("Kakao Map", std::string(kKakao) + "/?q=" + enc(s->query));
        }
        if (maps_app)
            out.emplace_back(*maps_app, "maps:q=" + enc(s->query));
        else
            out.emplace_back("OpenStreetMap", std::string(kOsm) + "/search?query=" + enc(s->query));
        out.emplace_back("Google Maps", std::string(kGoogle) + "/maps/search/?api=1&query=" + enc(s->query));
        return out;
    }
    const auto& d = std::get<Map::Directions>(map.value);
    // OpenStreetMap routes by car, bicycle or foot: no transit.
    std::string osm_mode, google_mode;
    if (d.mode) {
        switch (*d.mode) {
        case Mode::Car: osm_mode = "&engine=fossgis_osrm_car", google_mode = "&travelmode=driving"; break;
        case Mode::Foot: osm_mode = "&engine=fossgis_osrm_foot", google_mode = "&travelmode=walking"; break;
        case Mode::Transit: google_mode = "&travelmode=transit"; break;
        }
    }
    if (korean) {
        out.emplace_back("Kakao Map",
                         std::string(kKakao) + "/?eName=" + enc(d.to) + (d.from ? "&sName=" + enc(*d.from) : ""));
        out.emplace_back("Naver Map", naver_search(d.to));
    }
    // "maps:" links name a place only: the map application shows the destination.
    if (maps_app)
        out.emplace_back(*maps_app, "maps:q=" + enc(d.to));
    else
        out.emplace_back("OpenStreetMap", std::string(kOsm) + "/directions?to=" + enc(d.to) +
                                              (d.from ? "&from=" + enc(*d.from) : "") + osm_mode);
    out.emplace_back("Google Maps", std::string(kGoogle) + "/maps/dir/?api=1&destination=" + enc(d.to) +
                                        (d.from ? "&origin=" + enc(*d.from) : "") + google_mode);
    return out;
}

}  // namespace maps
