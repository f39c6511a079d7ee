#include "natural/for_search.h"

#include "natural/natural.h"

namespace natural {

search::Translator for_search() {
    return [](std::string_view text, std::chrono::system_clock::time_point now) -> std::optional<search::Plain> {
        auto plain = translate_at(text, Now{now, dates::local_zone()}, host_folders());
        if (!plain)
            return std::nullopt;
        return search::Plain{std::move(plain->query), std::move(plain->said), plain->order};
    };
}

}  // namespace natural
