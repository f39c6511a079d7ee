#include "calc/calc.h"

namespace calc {

// Order matters: lookups take the first row with a matching name, and hints
// walk the table in this order.
const std::array<Unit, 32> UNITS = {{
    {{"mm", "millimeter", "millimeters"}, "length", "mm", 0.001},
    {{"cm", "centimeter", "centimeters"}, "length", "cm", 0.01},
    {{"m", "meter", "meters", "metre", "metres"}, "length", "m", 1},
    {{"km", "kilometer", "kilometers", "kilometre", "kilometres"}, "length", "km", 1000},
    {{"in", "inch", "inches", "\""}, "length", "in", 0.0254},
    {{"ft", "foot", "feet", "'"}, "length", "ft", 0.3048},
    {{"yd", "yard", "yards"}, "length", "yd", 0.9144},
    {{"mi", "mile", "miles"}, "length", "mi", 1609.344},
    {{"mg", "milligram", "milligrams"}, "mass", "mg", 0.001},
    {{"g", "gram", "grams"}, "mass", "g", 1},
    {{"kg", "kilo", "kilos", "kilogram", "kilograms"}, "mass", "kg", 1000},
    {{"oz", "ounce", "ounces"}, "mass", "oz", 28.349523125},
    {{"lb", "lbs", "pound", "pounds"}, "mass", "lb", 453.59237},
    {{"ml", "milliliter", "milliliters"}, "volume", "ml", 0.001},
    {{"l", "liter", "liters", "litre", "litres"}, "volume", "l", 1},
    {{"floz"}, "volume", "fl oz", 0.0295735},
    {{"cup", "cups"}, "volume", "cups", 0.2365882},
    {{"gal", "gallon", "gallons"}, "volume", "gal", 3.785411784},
    {{"b", "byte", "bytes"}, "data", "bytes", 1},
    {{"kb", "kilobyte", "kilobytes"}, "data", "KB", 1e3},
    {{"mb", "megabyte", "megabytes"}, "data", "MB", 1e6},
    {{"gb", "gigabyte", "gigabytes"}, "data", "GB", 1e9},
    {{"tb", "terabyte", "terabytes"}, "data", "TB", 1e12},
    {{"ms", "millisecond", "milliseconds"}, "time", "ms", 0.001},
    {{"s", "sec", "secs", "second", "seconds"}, "time", "s", 1},
    {{"min", "mins", "minute", "minutes"}, "time", "min", 60},
    {{"h", "hr", "hrs", "hour", "hours"}, "time", "h", 3600},
    {{"day", "days"}, "time", "days", 86400},
    {{"week", "weeks"}, "time", "weeks", 604800},
    {{"c", "°c", "celsius"}, "temperature", "°C", 0},
    {{"f", "°f", "fahrenheit"}, "temperature", "°F", 1},
    {{"k", "kelvin"}, "temperature", "K", 2},
}};

const Unit* unit(std::string_view word) {
    constexpr std::string_view space = " \t\n\r\v\f";
    const auto first = word.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return nullptr;
    }
    word = word.substr(first, word.find_last_not_of(space) - first + 1);
    while (!word.empty() && word.back() == '.') {
        word.remove_suffix(1);
    }
    for (const Unit& row : UNITS) {
        for (std::string_view name : row.names) {
            if (name == word) {
                return &row;
            }
        }
    }
    return nullptr;
}

}  // namespace calc
