#pragma once
// The launcher's Speed Test and Wi-Fi sections: the last speed result with
// the row that starts a test, and for the joined and saved Wi-Fi networks
// either the row that reads a network's password or, once it is known in
// this run, a card with the password and a QR code a phone joins with.
//
// Pure functions of what they are given, except wifi_card() and
// wifi_qr_folder(), which write the QR picture in a private folder.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/net.h"
#include "quick_panel/item.h"

namespace quick_panel {

// "Speed Test": the last result while it is recent, then the row that runs a test.
Items speed_section(std::string_view query, bool testing,
                    const std::optional<std::pair<net::Speed, std::chrono::steady_clock::duration>>& last);

// Whether the query asks for the Wi-Fi password ("wi-fi password?", "share my wifi").
bool wifi_asked(std::string_view query);

// The Wi-Fi rows for the joined network (none when not joined) and the other
// saved ones, in order. `known` looks a network's password up; a known one
// gets a card whose QR picture is written into `qr_folder` (empty: no picture).
Items wifi_rows(const std::optional<std::string>& current, const std::vector<std::string>& others,
                const std::function<std::optional<std::string>(const std::string&)>& known,
                const std::filesystem::path& qr_folder);

// Whether the query asks to join a network ("join wi-fi", "wifi networks").
bool join_asked(std::string_view query);

// A row per network in range but the joined one; choosing it joins the
// network (asking for the password of a secured network NetworkManager
// doesn't keep). One row pointing to the settings when none is in range.
Items join_rows(const std::vector<net::Visible>& in_range, const std::optional<std::string>& current);

// The folder of the join pictures: $XDG_RUNTIME_DIR (else the temporary
// folder) / "tolvane-wifi-UID", made 0700 and checked to be the user's own
// real folder; its pictures are removed when the program ends. Empty when no
// such folder can be had.
std::filesystem::path wifi_qr_folder();

// The join picture of `text` in `folder`: written 0600 under a new name and
// linked into place without replacing anything; an existing picture is used
// as it is. None when it can't be written.
std::optional<std::filesystem::path> wifi_qr_picture(const std::string& text, const std::filesystem::path& folder);

}  // namespace quick_panel
