// Map links for searches and routes, with the Korean sites and every typed
// text encoded.

#include "maps/maps.h"

#include <gtest/gtest.h>

namespace {

using Links = std::vector<std::pair<std::string, std::string>>;

TEST(MapLinks, SearchesAndRoutes) {
    struct Case {
        const char* name;
        maps::Map map;
        bool korean;
        std::optional<std::string> app;  // the desktop's map application
        Links want;
    } cases[] = {
        {"search", {maps::Map::Search{"coffee & cake"}}, false, std::nullopt,
         {{"OpenStreetMap", "https://www.openstreetmap.org/search?query=coffee%20%26%20cake"},
          {"Google Maps", "https://www.google.com/maps/search/?api=1&query=coffee%20%26%20cake"}}},
        {"search in the map application", {maps::Map::Search{"coffee & cake"}}, false, std::string("Maps"),
         {{"Maps", "maps:q=coffee%20%26%20cake"},
          {"Google Maps", "https://www.google.com/maps/search/?api=1&query=coffee%20%26%20cake"}}},
        {"korean search", {maps::Map::Search{"gangnam"}}, true, std::nullopt,
         {{"Naver Map", "https://map.naver.com/p/search/gangnam"},
          {"Kakao Map", "https://map.kakao.com/?q=gangnam"},
          {"OpenStreetMap", "https://www.openstreetmap.org/search?query=gangnam"},
          {"Google Maps", "https://www.google.com/maps/search/?api=1&query=gangnam"}}},
        {"on foot from a start", {maps::Map::Directions{"louvre", std::string("gare du nord"), maps::Mode::Foot}}, false,
         std::nullopt,
         {{"OpenStreetMap",
           "https://www.openstreetmap.org/directions?to=louvre&from=gare%20du%20nord&engine=fossgis_osrm_foot"},
          {"Google Maps",
           "https://www.google.com/maps/dir/?api=1&destination=louvre&origin=gare%20du%20nord&travelmode=walking"}}},
        {"no mode", {maps::Map::Directions{"louvre", std::nullopt, std::nullopt}}, false, std::nullopt,
         {{"OpenStreetMap", "https://www.openstreetmap.org/directions?to=louvre"},
          {"Google Maps", "https://www.google.com/maps/dir/?api=1&destination=louvre"}}},
        {"route in the map application", {maps::Map::Directions{"louvre", std::string("orsay"), maps::Mode::Car}},
         false, std::string("Maps"),
         {{"Maps", "maps:q=louvre"},
          {"Google Maps",
           "https://www.google.com/maps/dir/?api=1&destination=louvre&origin=orsay&travelmode=driving"}}},
        {"korean route", {maps::Map::Directions{"seoul station", std::string("a&b=c"), maps::Mode::Transit}}, true,
         std::nullopt,
         {{"Kakao Map", "https://map.kakao.com/?eName=seoul%20station&sName=a%26b%3Dc"},
          {"Naver Map", "https://map.naver.com/p/search/seoul%20station"},
          {"OpenStreetMap", "https://www.openstreetmap.org/directions?to=seoul%20station&from=a%26b%3Dc"},
          {"Google Maps",
           "https://www.google.com/maps/dir/?api=1&destination=seoul%20station&origin=a%26b%3Dc&travelmode=transit"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maps::links(c.map, c.korean, c.app), c.want) << c.name;
}

}  // namespace
