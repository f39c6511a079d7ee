#include "sizes/sizes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Row {
    std::string title;
    std::string copy = {};  // empty: same as the title
};

void expect_rows(const std::string& query, const std::vector<Row>& rows) {
    SCOPED_TRACE(query);
    const auto lines = sizes::answer(query);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*lines)[i].title, rows[i].title);
        EXPECT_EQ((*lines)[i].copy, rows[i].copy.empty() ? rows[i].title : rows[i].copy);
    }
}

TEST(SizesAnswer, ShoeQuestions) {
    expect_rows("9 us men's shoes in eu", {{"EU 42.5", "42.5"}});
    expect_rows("Men’s shoes 9 US in EU?", {{"EU 42.5", "42.5"}});
    expect_rows("9us shoes in eu", {{"EU 42.5", "42.5"}, {"EU 40.5", "40.5"}});
    expect_rows("size 9 in eu", {{"EU 42.5", "42.5"}, {"EU 40.5", "40.5"}});
    expect_rows("42 shoes",
                {{"US 8.5 · UK 7.5 · EU 42 · 26.5 cm · 265 mm"}, {"US 10 · UK 7.5 · EU 42 · 27 cm · 270 mm"}});
    expect_rows("270 shoes", {{"US 9 · UK 8 · EU 42.5 · 27 cm · 270 mm"}, {"US 10 · UK 7.5 · EU 42 · 27 cm · 270 mm"}});
    expect_rows("27 shoes in us", {{"US 9", "9"}, {"US 10", "10"}});
    expect_rows("women's size 8 in uk", {{"UK 5.5", "5.5"}});
    expect_rows("43.2 eu boots in us", {{"US 9.5", "9.5"}, {"US 11", "11"}});
    expect_rows("42eu womens sneakers in jp", {{"27 cm", "27"}});
    expect_rows("male trainers 10 uk to kr sizes", {{"290 mm", "290"}});
    expect_rows("my shoe size is 8 us in eu size", {{"EU 41", "41"}, {"EU 39", "39"}});
    expect_rows("men women shoes 15 in letters", {{"US 15 · UK 14 · EU 49.5 · 33 cm · 330 mm"}});
}

TEST(SizesAnswer, ClothesQuestions) {
    expect_rows("m dress in eu", {{"EU 38", "38"}});
    expect_rows("medium shirt in eu", {{"EU 48", "48"}});
    expect_rows("medium shirt to eu", {{"EU 48", "48"}});
    expect_rows("l tops in eu", {{"EU 42", "42"}, {"EU 50", "50"}});
    expect_rows("l shirt in jp", {{"L · EU 50 · KR 100"}});
    expect_rows("l shirt in us", {{"L", "L"}});
    expect_rows("38 eu dress in letters", {{"M", "M"}});
    expect_rows("kr 44 women's dress in us", {{"US 0", "0"}});
    expect_rows("extra large shirt in eu", {{"EU 50", "50"}});
    expect_rows("xxl hoodie in kr", {{"KR 110", "110"}});
    expect_rows("3xl coat", {{"3XL · EU 56 · KR 115"}});
    expect_rows("12 us blouse in uk", {{"UK 16", "16"}});
    expect_rows("16 british ladies top in us letter", {{"L", "L"}});
    expect_rows("small top", {{"S · US 4 · UK 8 · EU 34 · JP 7 · KR 55"}, {"S · EU 46 · KR 90"}});
}

TEST(SizesAnswer, Details) {
    const auto shoes = sizes::answer("9 us men's shoes in eu");
    ASSERT_TRUE(shoes.has_value());
    EXPECT_EQ(shoes->front().detail, "Men's shoes · US 9 · UK 8 · EU 42.5 · 27 cm · 270 mm · brands differ a little");
    EXPECT_EQ(sizes::symbol(shoes->front()), "shoe.fill");

    const auto dress = sizes::answer("m dress in eu");
    ASSERT_TRUE(dress.has_value());
    EXPECT_EQ(dress->front().detail,
              "Women's clothes · M · US 8 · UK 12 · EU 38 · JP 11 · KR 66 · brands differ a little");
    EXPECT_EQ(sizes::symbol(dress->front()), "tshirt.fill");
}

TEST(SizesAnswer, NoAnswer) {
    for (const char* query :
         {"9 us shoes in french", "9 us shoes please", "convert 9 us to eu", "13.7 eu shoes",
          "what is my shoe size in eu", "women's size m in us", "9 us shirt in eu", "size 9", "9 shoes in", "shoes", "",
          "9 us shoes in size", "9 jp shoes in eu", "xl shoes in eu", "l dress in fr", "15 shoes in us letters"}) {
        SCOPED_TRACE(query);
        EXPECT_FALSE(sizes::answer(query).has_value());
    }
}

TEST(SizesWords, SystemsLettersAndLines) {
    const std::vector<std::pair<std::string, std::string>> systems = {
        {"usa", "US"}, {"british", "UK"}, {"eur", "EU"}, {"cm", "JP"}, {"mm", "KR"}, {"korean", "KR"}};
    for (const auto& [word, code] : systems) {
        EXPECT_EQ(sizes::system(word), code) << word;
    }
    EXPECT_FALSE(sizes::system("fr").has_value());
    const std::vector<std::pair<std::string, std::string>> letters = {
        {"small", "S"}, {"m", "M"}, {"large", "L"}, {"xs", "XS"}, {"2xl", "XXL"}, {"xxxl", "3XL"}, {"xxs", "XXS"}};
    for (const auto& [word, size] : letters) {
        EXPECT_EQ(sizes::letter(word), size) << word;
    }
    EXPECT_FALSE(sizes::letter("extra").has_value());

    const sizes::Table& men_shoes = sizes::tables()[2];
    const sizes::Table& tops = sizes::tables()[1];
    EXPECT_EQ(sizes::line(men_shoes, 6, 0), "US 9");
    EXPECT_EQ(sizes::line(men_shoes, 6, 3), "27 cm");
    EXPECT_EQ(sizes::line(men_shoes, 6, 4), "270 mm");
    EXPECT_EQ(sizes::line(tops, 3, 0), "L");
    EXPECT_EQ(sizes::line(tops, 3, 2), "KR 100");
}

}  // namespace
