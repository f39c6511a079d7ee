#pragma once
// JSON of outside answers and cache files, read strictly: one value, nothing
// after it, and no object that names a member twice.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace web_get {

std::optional<nlohmann::json> strict_json(std::string_view text);

}  // namespace web_get
