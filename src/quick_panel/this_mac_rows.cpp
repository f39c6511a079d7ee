#include "quick_panel/this_mac_rows.h"

#include <cstdlib>

#include "commands/run.h"
#include "listing/format.h"
#include "native/tl_core.h"
#include "style/texts.h"

namespace quick_panel {
namespace {

constexpr std::uint32_t kRed = 0xFF453A;
constexpr std::uint32_t kBlue = 0x0A84FF;

std::string question(std::string_view query) {
    std::string_view q = query;
    while (!q.empty() && (q.front() == ' ' || q.front() == '\t' || q.front() == '\n'))
        q.remove_prefix(1);
    while (!q.empty() && (q.back() == ' ' || q.back() == '\t' || q.back() == '\n' || q.back() == '?'))
        q.remove_suffix(1);
    std::string out(q);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

template <std::size_t N>
bool one_of(const std::string& q, const std::string_view (&phrases)[N]) {
    for (auto p : phrases)
        if (q == p)
            return true;
    return false;
}

// Kind labels are static texts: the platform words applied once.
std::string_view local(std::string_view text) {
    static const std::string this_mac = style::local_text("This Mac");
    static const std::string settings = style::local_text("System Settings");
    return text == "This Mac" ? std::string_view(this_mac) : std::string_view(settings);
}

commands::Command command(std::string title, std::string subtitle, std::string_view symbol, std::uint32_t tint,
                          commands::Run run, std::string_view kind) {
    return {std::move(title),
            std::move(subtitle),
            commands::Icon{commands::Icon::Symbol{tint, symbol}},
            std::move(run),
            std::nullopt,
            std::nullopt,
            kind};
}

}  // namespace

MacReads MacReads::system() {
    MacReads r;
    r.about = this_mac::about;
    r.os_version = [] {
        char* raw = tl_os_version();
        std::string text = raw ? raw : "";
        std::free(raw);
        return text;
    };
    r.storage = this_mac::storage;
    r.local_ips = this_mac::local_ips;
    return r;
}

Items this_mac_section(std::string_view query, const MacReads& reads) {
    static constexpr std::string_view kPhrases[] = {
        "model", "specs", "my mac", "serial", "this mac", "mac info", "my specs", "about mac", "mac model", "mac specs",
        "system info", "about my mac", "serial number", "about this mac", "what mac do i have", "which mac do i have",
        // The same questions in this system's words.
        "this computer", "about this computer", "computer info", "about my computer"};
    Items rows;
    if (!one_of(question(query), kPhrases) || !reads.about)
        return rows;
    const this_mac::About a = reads.about();
    std::string specs;
    for (const std::string& part : {a.chip, a.memory, reads.os_version ? reads.os_version() : std::string()})
        if (!part.empty())
            specs += (specs.empty() ? "" : " · ") + part;
    // Firmware may name neither the machine nor its model (most virtual
    // machines): the row still says what it is, and the copy leaves out what
    // is unknown.
    const std::string name = a.name.empty() ? std::string(local("This Mac")) : a.name;
    std::string copy = a.model.empty() ? name : name + " (" + a.model + ")";
    for (const std::string& part : {specs, a.serial.empty() ? std::string() : "Serial " + a.serial})
        if (!part.empty())
            copy += " · " + part;
    rows.push_back(Item::Answer{name, std::move(copy), specs, local("This Mac"), "laptopcomputer", kRed});
    if (!a.serial.empty())
        rows.push_back(Item::Answer{a.serial, a.serial,
                                    a.model.empty() ? std::string("Serial number") : "Serial number · " + a.model,
                                    "Serial", "number", kRed});
    rows.push_back(Item::Command{
        command(style::local_text("About This Mac"), style::local_text("In System Settings"), "info.circle.fill", kRed,
                commands::Run::OpenSettingsPane{std::string(commands::kAboutPane)}, local("System Settings"))});
    return rows;
}

Items storage_section(std::string_view query, const MacReads& reads) {
    static constexpr std::string_view kPhrases[] = {"space",
                                                    "storage",
                                                    "disk space",
                                                    "free space",
                                                    "space left",
                                                    "storage left",
                                                    "how much space",
                                                    "free disk space",
                                                    "hard drive space",
                                                    "how much space is left",
                                                    "how much space do i have"};
    Items rows;
    if (!one_of(question(query), kPhrases) || !reads.storage)
        return rows;
    const auto s = reads.storage();
    if (!s)
        return rows;
    const std::string said = listing::human_size(s->available) + " free of " + listing::human_size(s->total);
    rows.push_back(Item::Answer{
        said, said, style::local_text("Macintosh HD") + " · " + std::to_string(this_mac::used_percent(*s)) + "% used",
        "Storage", "internaldrive.fill", kBlue});
    rows.push_back(Item::Command{command("Free Up Space", "What's safe to let go of", "sparkles", kBlue,
                                         commands::Run::FreeUpSpace{}, "Command")});
    rows.push_back(Item::Command{command("Disk Usage", "What's taking up the space", "chart.pie.fill", kBlue,
                                         commands::Run::DiskUsage{}, "Command")});
    return rows;
}

Items ip_section(std::string_view query, const MacReads& reads) {
    static constexpr std::string_view kPhrases[] = {"ip",           "my ip",          "local ip",
                                                    "public ip",    "ip address",     "whats my ip",
                                                    "what's my ip", "my ip address",  "what is my ip"};
    Items rows;
    if (!one_of(question(query), kPhrases))
        return rows;
    const std::vector<this_mac::Address> local = reads.local_ips ? reads.local_ips() : std::vector<this_mac::Address>{};
    for (std::size_t i = 0; i < local.size() && i < 2; ++i)
        rows.push_back(Item::Answer{local[i].second, local[i].second, "On this network (" + local[i].first + ")",
                                    "Local IP", "wifi", kBlue});
    rows.push_back(Item::Pending{"To the internet", Fetch{Fetch::PublicIp{}}, "Public IP", "globe", kBlue});
    return rows;
}

}  // namespace quick_panel
