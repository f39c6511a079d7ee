#include "kitchen/kitchen.h"

namespace kitchen {

// Matching order: the first row with a matching alias wins.
const std::array<Unit, 12> UNITS = {{
    {"cup", 236.588, Measure::Volume, {"cup", "cups", "c"}},
    {"tbsp", 14.787, Measure::Volume, {"tablespoon", "tablespoons", "tbsp", "tbs", "tbl"}},
    {"tsp", 4.929, Measure::Volume, {"teaspoon", "teaspoons", "tsp"}},
    {"ml", 1, Measure::Volume, {"ml", "milliliter", "milliliters", "millilitre", "millilitres"}},
    {"l", 1000, Measure::Volume, {"l", "liter", "liters", "litre", "litres"}},
    {"fl oz", 29.574, Measure::Volume, {"fl oz", "fluid ounce", "fluid ounces"}},
    {"pint", 473.176, Measure::Volume, {"pint", "pints"}},
    {"quart", 946.353, Measure::Volume, {"quart", "quarts"}},
    {"g", 1, Measure::Weight, {"g", "gram", "grams", "gr"}},
    {"kg", 1000, Measure::Weight, {"kg", "kilo", "kilos", "kilogram", "kilograms"}},
    {"oz", 28.3495, Measure::Weight, {"oz", "ounce", "ounces"}},
    {"lb", 453.592, Measure::Weight, {"lb", "lbs", "pound", "pounds"}},
}};

const std::array<Ingredient, 27> INGREDIENTS = {{
    {{"flour", "all-purpose flour", "all purpose flour", "plain flour", "bread flour", "cake flour",
      "self-rising flour", "self raising flour"},
     120},
    {{"whole wheat flour", "wholemeal flour"}, 113},
    {{"almond flour", "ground almonds"}, 96},
    {{"sugar", "granulated sugar", "white sugar", "caster sugar"}, 198},
    {{"brown sugar"}, 213},
    {{"powdered sugar", "icing sugar", "confectioners sugar", "confectioners' sugar"}, 113},
    {{"butter"}, 227},
    {{"water"}, 237},
    {{"milk"}, 242},
    {{"cream", "heavy cream", "whipping cream"}, 238},
    {{"yogurt", "yoghurt", "greek yogurt"}, 227},
    {{"oil", "vegetable oil", "olive oil", "canola oil"}, 200},
    {{"honey"}, 336},
    {{"maple syrup", "syrup"}, 312},
    {{"rice", "white rice", "uncooked rice"}, 198},
    {{"oats", "rolled oats", "oatmeal"}, 89},
    {{"cocoa", "cocoa powder"}, 84},
    {{"chocolate chips"}, 170},
    {{"salt", "table salt"}, 288},
    {{"cornstarch", "corn starch", "cornflour"}, 112},
    {{"baking powder"}, 192},
    {{"baking soda"}, 288},
    {{"peanut butter"}, 270},
    {{"shredded cheese", "cheese", "grated cheese"}, 113},
    {{"parmesan", "grated parmesan"}, 100},
    {{"nuts", "chopped nuts", "walnuts", "pecans", "almonds"}, 113},
    {{"raisins"}, 149},
}};

}  // namespace kitchen
