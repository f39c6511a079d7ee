#pragma once
// The Network place: computers that share files on the local network, found
// through DNS-SD (Avahi) for SMB, SFTP, FTP and WebDAV, each one entry whose
// server address the tab opens through GVfs (gvfs.h).
//
// Everything a service announces is outside input. The address is built from
// the host the service resolved to, never from its advertised name; the host
// is percent-encoded where a URL reserves a character; a name holding "/" or
// a control character (or that isn't UTF-8) is refused, as is a host that
// isn't a plain host name.
//
// The source of services is replaceable (tests inject one). The Avahi source
// browses for a fixed time on the calling thread: background threads only.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/entry.h"

namespace finder::places {

// One service seen on the network.
struct Service {
    std::string name;  // the instance name as advertised
    std::string type;  // "_smb._tcp", …
    std::string host;  // the host name it resolved to ("studio.local")
    std::uint16_t port = 0;
    bool operator==(const Service&) const = default;
};

// The service types browsed, in order of preference for one computer.
inline constexpr std::array<std::string_view, 5> kServiceTypes = {"_smb._tcp", "_sftp-ssh._tcp", "_ftp._tcp",
                                                                  "_webdav._tcp", "_webdavs._tcp"};
// How long one listing browses.
inline constexpr std::chrono::milliseconds kBrowseTime{1500};

// The URL scheme of a service type ("smb", "sftp", "ftp", "dav", "davs").
std::optional<std::string_view> scheme_of(std::string_view type);
// True for a name that may be shown and used as a path component.
bool acceptable_name(std::string_view name);
// "scheme://host[:port]/" for a resolved service; none when it is refused.
std::optional<std::string> service_address(const Service& service);

// The entries of the Network place: one per computer name (the first
// acceptable service in kServiceTypes order gives its address), sorted in
// byte order; path "/Network/NAME", a folder with the server address.
std::vector<listing::Entry> network_entries(const std::vector<Service>& services);

// Where services come from.
struct NetworkSource {
    // Why computers can't be found or opened here ("" when they can): no
    // Avahi daemon, no GVfs. Nothing is browsed then. Cheap; any thread.
    std::function<std::string()> unavailable;
    // The services seen within `time`; ends early when `stopped` says so.
    std::function<std::vector<Service>(std::chrono::milliseconds time, const std::function<bool()>& stopped)> browse;
};

// Browsing through the Avahi daemon (libavahi-client), opening through GVfs.
NetworkSource avahi_source();
// The source listings use (Avahi unless replaced); any thread.
NetworkSource network_source();
void set_network_source(NetworkSource source);

// The Network place's entries from the current source.
std::vector<listing::Entry> list_network(const std::function<bool()>& stopped);
// The line under the empty Network place saying why nothing can be found or
// opened here ("" when browsing and connecting can work).
std::string network_note();

}  // namespace finder::places
