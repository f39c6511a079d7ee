#include "web_get/strict_json.h"

#include <set>
#include <string>
#include <vector>

namespace web_get {

std::optional<nlohmann::json> strict_json(std::string_view text) {
    std::vector<std::set<std::string>> open;  // member names of the objects being read
    bool repeated = false;
    auto check = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using E = nlohmann::json::parse_event_t;
        if (event == E::object_start)
            open.emplace_back();
        else if (event == E::object_end && !open.empty())
            open.pop_back();
        else if (event == E::key && !open.empty() && !open.back().insert(parsed.get<std::string>()).second)
            repeated = true;
        return true;
    };
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), check, /*allow_exceptions=*/false);
    if (value.is_discarded() || repeated)
        return std::nullopt;
    return value;
}

}  // namespace web_get
