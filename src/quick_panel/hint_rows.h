#pragma once
// The QR Code card, the hint row of a half-typed question, the Maps rows and
// the Website row of the launcher's normal mode.

#include "clips/clip.h"
#include "maps/maps.h"
#include "quick_panel/item.h"
#include "unfinished/unfinished.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quick_panel {

// SipHash-1-3 with a zero key over the text's bytes and one 0xFF byte: the
// QR image of a text is "QR/{:016x}.png" in the data folder.
std::uint64_t qr_hash(std::string_view text);

// What a QR question asks for: none when the query is no QR question; an
// empty inner optional when the card should show the latest copied text.
std::optional<std::optional<std::string>> qr_asked(std::string_view q);

// The QR card of `text`, or of the newest text or link clip when none is
// given; the command that asks for a text when there is nothing to encode or
// the image can't be written.
Item qr_card(const std::optional<std::string>& text, const std::vector<clips::Clip>& clips,
             const std::filesystem::path& data_dir);

// The hint row of a half-typed question with its section title; none when an
// ask key has no catalogue command.
std::optional<std::pair<std::string, Item>> unfinished_row(const unfinished::Unfinished& asked);

struct MapAsk {
    maps::Map map;
    bool near = false;  // a search around where the user is
    bool operator==(const MapAsk&) const = default;
};

// The map request of a query; none when it asks for no map.
std::optional<MapAsk> maps_asked(std::string_view q);

// One row per map site for the request.
Items maps_rows(const MapAsk& asked, bool korean, const std::optional<std::string>& maps_app);

}  // namespace quick_panel
