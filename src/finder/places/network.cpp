#include "finder/places/network.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "finder/places/gvfs.h"
#include "kestrin/utf8.h"

namespace finder::places {

namespace {

// Where the Avahi daemon listens while it runs.
constexpr const char* kAvahiSocket = "/run/avahi-daemon/socket";

bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// A host name as DNS-SD resolves it: labels of letters, digits, "-" and "_"
// (and any UTF-8 beyond ASCII), dots between them, an optional final dot.
bool plain_host(std::string_view host) {
    if (host.ends_with('.'))
        host.remove_suffix(1);
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.find("..") != std::string_view::npos)
        return false;
    return std::all_of(host.begin(), host.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_' || c == '.';
    });
}

// Every byte but letters, digits, "-", ".", "_" and "~" as %XX.
std::string percent_encoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::uint16_t default_port(std::string_view scheme) {
    if (scheme == "smb")
        return 445;
    if (scheme == "sftp")
        return 22;
    if (scheme == "ftp")
        return 21;
    if (scheme == "dav")
        return 80;
    if (scheme == "davs")
        return 443;
    return 0;
}

std::mutex& source_mutex() {
    static std::mutex m;
    return m;
}

std::optional<NetworkSource>& replaced_source() {
    static std::optional<NetworkSource> source;
    return source;
}

// ---- Avahi ---------------------------------------------------------------------

struct Browse {
    AvahiClient* client = nullptr;
    std::vector<Service> found;
};

void resolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
              const char* type, const char*, const char* host, const AvahiAddress*, std::uint16_t port,
              AvahiStringList*, AvahiLookupResultFlags, void* data) {
    auto* browse = static_cast<Browse*>(data);
    if (event == AVAHI_RESOLVER_FOUND && name && type && host)
        browse->found.push_back(Service{name, type, host, port});
    avahi_service_resolver_free(resolver);
}

void seen(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
          const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* data) {
    auto* browse = static_cast<Browse*>(data);
    // A service that goes away while the browse runs stays listed.
    if (event != AVAHI_BROWSER_NEW || !browse->client)
        return;
    avahi_service_resolver_new(browse->client, interface, protocol, name, type, domain, AVAHI_PROTO_UNSPEC,
                               static_cast<AvahiLookupFlags>(0), resolved, browse);
}

void client_changed(AvahiClient*, AvahiClientState, void*) {}

std::vector<Service> avahi_browse(std::chrono::milliseconds time, const std::function<bool()>& stopped) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    std::unique_ptr<AvahiSimplePoll, decltype(&avahi_simple_poll_free)> poll(avahi_simple_poll_new(),
                                                                             avahi_simple_poll_free);
    if (!poll)
        return {};
    Browse browse;
    int error = 0;
    browse.client = avahi_client_new(avahi_simple_poll_get(poll.get()), static_cast<AvahiClientFlags>(0),
                                     client_changed, nullptr, &error);
    if (!browse.client)
        return {};
    for (std::string_view type : kServiceTypes)
        avahi_service_browser_new(browse.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, std::string(type).c_str(),
                                  nullptr, static_cast<AvahiLookupFlags>(0), seen, &browse);
    while (!(stopped && stopped())) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (avahi_simple_poll_iterate(poll.get(), static_cast<int>(std::min<long long>(left.count(), 100))) != 0)
            break;
    }
    // Frees the browsers and resolvers too.
    avahi_client_free(browse.client);
    return browse.found;
}

std::string avahi_unavailable() {
    struct stat st {};
    if (::stat(kAvahiSocket, &st) != 0)
        return "The Avahi service isn\u2019t running, so computers on the network can\u2019t be found.";
    return gvfs::missing();
}

}  // namespace

std::optional<std::string_view> scheme_of(std::string_view type) {
    if (type == "_smb._tcp")
        return "smb";
    if (type == "_sftp-ssh._tcp")
        return "sftp";
    if (type == "_ftp._tcp")
        return "ftp";
    if (type == "_webdav._tcp")
        return "dav";
    if (type == "_webdavs._tcp")
        return "davs";
    return std::nullopt;
}

bool acceptable_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || !kestrin::utf8::valid(name))
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || is_control(static_cast<unsigned char>(c)); });
}

std::optional<std::string> service_address(const Service& service) {
    auto scheme = scheme_of(service.type);
    if (!scheme || !acceptable_name(service.name) || !plain_host(service.host))
        return std::nullopt;
    std::string host = service.host;
    if (host.ends_with('.'))
        host.pop_back();
    std::string out = std::string(*scheme) + "://" + percent_encoded(host);
    if (service.port != 0 && service.port != default_port(*scheme))
        out += ":" + std::to_string(service.port);
    return out + "/";
}

std::vector<listing::Entry> network_entries(const std::vector<Service>& services) {
    // name -> (rank of its type, address)
    std::map<std::string, std::pair<std::size_t, std::string>> best;
    for (const Service& s : services) {
        auto address = service_address(s);
        if (!address)
            continue;
        const auto rank = static_cast<std::size_t>(std::find(kServiceTypes.begin(), kServiceTypes.end(), s.type) -
                                                   kServiceTypes.begin());
        auto [it, added] = best.try_emplace(s.name, rank, *address);
        if (!added && rank < it->second.first)
            it->second = {rank, *address};
    }
    std::vector<listing::Entry> out;
    out.reserve(best.size());
    for (const auto& [name, chosen] : best) {  // std::map: byte order
        listing::Entry e;
        e.name = name;
        e.path = "/Network/" + name;
        e.is_dir = true;
        e.server = chosen.second;
        out.push_back(std::move(e));
    }
    return out;
}

NetworkSource avahi_source() {
    return NetworkSource{avahi_unavailable, avahi_browse};
}

NetworkSource network_source() {
    std::lock_guard guard(source_mutex());
    return replaced_source() ? *replaced_source() : avahi_source();
}

void set_network_source(NetworkSource source) {
    std::lock_guard guard(source_mutex());
    replaced_source() = std::move(source);
}

std::vector<listing::Entry> list_network(const std::function<bool()>& stopped) {
    NetworkSource source = network_source();
    if (!source.browse || (source.unavailable && !source.unavailable().empty()))
        return {};
    return network_entries(source.browse(kBrowseTime, stopped));
}

std::string network_note() {
    NetworkSource source = network_source();
    return source.unavailable ? source.unavailable() : std::string();
}

}  // namespace finder::places
