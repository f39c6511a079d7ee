// Map links for searches and routes, with the Korean sites and every typed
// text encoded.

#include "maps/maps.h"

#include <gtest/gtest.h>

namespace {

using Links = std::vector<std::pair<std::string_view, std::string>>;

TEST(MapLinks, SearchesAndRoutes) {
    struct Case {
        const char* name;
        maps::Map map;
        bool korean;
        Links want;
    } cases[] = {
        {"search", {maps::Map::Search{"coffee & cake"}}, false,
         {{"Apple Maps", "maps://?q=coffee%20%26%20cake"},
          {"Google Maps", "https://www.google.com/maps/search/?api=1&query=coffee%20%26%20cake"}}},
        {"korean search", {maps::Map::Search{"gangnam"}}, true,
         {{"Naver Map", "https://map.naver.com/p/search/gangnam"},
          {"Kakao Map", "https://map.kakao.com/?q=gangnam"},
          {"Apple Maps", "maps://?q=gangnam"},
          {"Google Maps", "https://www.google.com/maps/search/?api=1&query=gangnam"}}},
        {"on foot from a start", {maps::Map::Directions{"louvre", std::string("gare du nord"), maps::Mode::Foot}}, false,
         {{"Apple Maps", "maps://?daddr=louvre&saddr=gare%20du%20nord&dirflg=w"},
          {"Google Maps",
           "https://www.google.com/maps/dir/?api=1&destination=louvre&origin=gare%20du%20nord&travelmode=walking"}}},
        {"no mode", {maps::Map::Directions{"louvre", std::nullopt, std::nullopt}}, false,
         {{"Apple Maps", "maps://?daddr=louvre"}, {"Google Maps", "https://www.google.com/maps/dir/?api=1&destination=louvre"}}},
        {"korean route", {maps::Map::Directions{"seoul station", std::string("a&b=c"), maps::Mode::Transit}}, true,
         {{"Kakao Map", "https://map.kakao.com/?eName=seoul%20station&sName=a%26b%3Dc"},
          {"Naver Map", "https://map.naver.com/p/search/seoul%20station"},
          {"Apple Maps", "maps://?daddr=seoul%20station&saddr=a%26b%3Dc&dirflg=r"},
          {"Google Maps",
           "https://www.google.com/maps/dir/?api=1&destination=seoul%20station&origin=a%26b%3Dc&travelmode=transit"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maps::links(c.map, c.korean), c.want) << c.name;
}

}  // namespace
