#pragma once
// Symbol names (the SF Symbols vocabulary the application's views use, such
// as "folder.fill" or "magnifyingglass") mapped, in one table, to the SVG files
// of the bundled icon set (Lucide, ISC licence; resources/icons). A name not in
// the table has no drawing: views show an empty box of the symbol's size.
//
// Pure lookups over a constant table; any thread.

#include <optional>
#include <span>
#include <string_view>

namespace style {

struct SymbolFile {
    std::string_view name;  // symbol name
    std::string_view file;  // icon file name without ".svg"
};

// Every mapped symbol, sorted by name.
std::span<const SymbolFile> symbol_table();

// The icon file for a symbol name, or nullopt for an unknown name.
std::optional<std::string_view> symbol_file(std::string_view name);

}  // namespace style
