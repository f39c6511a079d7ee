// The tab's action vocabulary: names, registry records, building from a
// name with any input, equality by type and clones.
#include "finder/actions.h"

#include <gtest/gtest.h>

#include <set>

namespace finder::actions {
namespace {

TEST(TabActions, EightyTwoNamesRoundTripThroughTheRegistry) {
    register_actions();
    const auto& all = records();
    ASSERT_EQ(all.size(), 82u);
    std::set<std::string_view> names;
    const nlohmann::json inputs[] = {nullptr, 42, nlohmann::json{{"any", "thing"}}, "text"};
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Record& r = all[i];
        SCOPED_TRACE(std::string(r.name));
        EXPECT_EQ(static_cast<std::size_t>(r.id), i);
        EXPECT_TRUE(r.name.starts_with("finder::"));
        EXPECT_EQ(r.name.find("::", 8), std::string_view::npos) << "only the namespace, no module path";
        EXPECT_EQ(name_of(r.id), r.name);
        EXPECT_EQ(id_of(r.name), r.id);
        EXPECT_FALSE(r.input_schema.has_value());
        EXPECT_TRUE(r.deprecated_names.empty());
        EXPECT_FALSE(r.deprecation.has_value());
        EXPECT_FALSE(r.documentation.has_value());
        names.insert(r.name);
        for (const auto& input : inputs) {
            auto built = ui::ActionRegistry::instance().build(r.name, input);
            ASSERT_TRUE(built.has_value());
            EXPECT_EQ(id_of(*built), r.id);
            EXPECT_TRUE(same_action(*built, make(r.id))) << "the input has no effect: " << input.dump();
        }
    }
    EXPECT_EQ(names.size(), 82u);
    // Spelled exactly as the table writes them.
    for (std::string_view n :
         {"finder::GoICloud", "finder::GoAirDrop", "finder::CopyPathname", "finder::NewFolderWithSelection",
          "finder::OpenSettings", "finder::Tag7", "finder::ZoomIn", "finder::ZoomOut", "finder::ResetZoom"})
        EXPECT_TRUE(names.count(n)) << n;
}

TEST(TabActions, OnlyExactNamesAreRegistered) {
    register_actions();
    const auto& registry = ui::ActionRegistry::instance();
    for (std::string_view n : {"finder::actions::GoUp", "finder::goup", "FINDER::GoUp", "finder::GoUP", "GoUp",
                               "finder::", "finder::GoUp "}) {
        SCOPED_TRACE(std::string(n));
        EXPECT_FALSE(registry.build(n, nullptr).has_value());
        EXPECT_FALSE(id_of(n).has_value());
    }
}

TEST(TabActions, EqualityIsByTypeAndClonesAreIndependent) {
    EXPECT_TRUE(same_action(make<GoUp>(), make<GoUp>()));
    EXPECT_TRUE(GoUp{} == GoUp{});
    EXPECT_FALSE(same_action(make<Tag1>(), make<Tag2>()));
    const ui::Action browser_action{"browser::NewTab", nullptr};
    EXPECT_FALSE(same_action(make<GoUp>(), browser_action));
    EXPECT_FALSE(same_action(browser_action, make<GoUp>()));
    // Built from a name with an input, the value still equals a plain one.
    ui::Action with_input{"finder::GoUp", nlohmann::json{{"x", 1}}};
    EXPECT_TRUE(same_action(with_input, make<GoUp>()));

    ui::Action original = make<MoveToTrash>();
    ui::Action copy = clone(original);
    EXPECT_TRUE(same_action(copy, original));
    EXPECT_EQ(copy, original) << "the dispatcher matches handlers by this value";
    original.name = "changed";
    EXPECT_EQ(id_of(copy), Id::MoveToTrash);
}

}  // namespace
}  // namespace finder::actions
