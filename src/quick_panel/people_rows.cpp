#include "quick_panel/people_rows.h"

#include <QStandardPaths>
#include <QString>

#include "native/tl_permissions.h"

namespace quick_panel {
namespace {

constexpr std::uint32_t kReachTint = 0x34c759;
constexpr std::uint32_t kContactsTint = 0x8e8e93;

Item row(std::string title, std::string subtitle, std::string_view symbol, std::uint32_t tint, commands::Run run,
         std::string_view kind) {
    return Item::Command{commands::Command{std::move(title), std::move(subtitle),
                                           commands::Icon{commands::Icon::Symbol{tint, symbol}}, std::move(run),
                                           std::nullopt, std::nullopt, kind}};
}

std::string lower_trimmed(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).trimmed().toLower().toStdString();
}

// A bare number is taken when it can't be a sum or a year.
bool looks_dialled(const std::string& number) {
    return number.starts_with('(') || number.starts_with('+') || number.starts_with('0') ||
           number.find_first_of(" -") != std::string::npos;
}

// The address book application: the first one installed.
commands::Run open_contacts() {
    for (const char* id : {"org.gnome.Contacts.desktop", "org.kde.kaddressbook.desktop", "org.gnome.Evolution.desktop"}) {
        const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString::fromUtf8(id));
        if (!path.isEmpty())
            return commands::Run::Open{path.toStdString()};
    }
    return commands::Run::Open{"/usr/share/applications/org.gnome.Contacts.desktop"};
}

}  // namespace

Items number_rows(std::initializer_list<people::Way> ways, const std::string& number) {
    Items out;
    for (people::Way way : ways)
        out.push_back(row(std::string(people::label(way)) + " " + number, "Through the desktop's phone app",
                          people::symbol(way), kReachTint, commands::Run::OpenUrl{people::link(way, number, false)},
                          people::label(way)));
    return out;
}

Items phone_section(std::string_view query) {
    if (auto request = people::asked(query)) {
        if (auto number = people::phone_number(request->second))
            return number_rows({request->first}, *number);
        return {};
    }
    if (lower_trimmed(query) == "call") {
        Items out;
        out.push_back(Item::Pending{"Looking for a number on the clipboard",
                                    Fetch{Fetch::Reach{static_cast<std::uint8_t>(people::Way::Call), {}, true}}, "Call",
                                    "phone.fill", kReachTint});
        return out;
    }
    auto number = people::not_address_or_date(people::phone_number(query));
    if (!number || !looks_dialled(*number))
        return {};
    return number_rows({people::Way::Call, people::Way::Message}, *number);
}

Items contacts_section(std::string_view query) {
    auto request = people::asked(query);
    if (!request || people::phone_number(request->second))
        return {};
    Items out;
    out.push_back(Item::Pending{"Looking for “" + request->second + "” in Contacts",
                                Fetch{Fetch::Reach{static_cast<std::uint8_t>(request->first), request->second, false}},
                                people::label(request->first), people::symbol(request->first), kReachTint});
    return out;
}

Items clipboard_number_rows(const std::optional<std::string>& clipboard) {
    auto number = clipboard ? people::phone_number(*clipboard) : std::nullopt;
    if (number)
        return number_rows({people::Way::Call, people::Way::Message}, *number);
    // A fetch that gives no rows would leave its waiting row in place.
    Items out;
    out.push_back(row("No Phone Number on the Clipboard", "Type one after “call”", "phone.fill", kContactsTint,
                      commands::Run::Ask{"call "}, "Call"));
    return out;
}

Items contact_rows(people::Way way, const std::string& name, int access,
                   const std::optional<std::vector<people::Reach>>& found) {
    Items out;
    if (access == 1) {
        if (found)
            for (const auto& reach : *found)
                out.push_back(row(reach.title, reach.subtitle, people::symbol(way), kReachTint,
                                  commands::Run::OpenUrl{reach.link}, people::label(way)));
        // A fetch that gives no rows would leave its waiting row in place.
        if (out.empty())
            out.push_back(row("Nobody Called “" + name + "” in Contacts",
                              "No " + std::string(people::label(way) == "Email" ? "e-mail address" : "number") +
                                  " to reach them",
                              "person.crop.circle.fill", kContactsTint, open_contacts(), "Contacts"));
        return out;
    }
    if (access == TL_NOT_AVAILABLE) {
        out.push_back(row("No Address Book Here", "Evolution Data Server keeps contacts; it isn't running",
                          "person.crop.circle.fill", kContactsTint, open_contacts(), "Contacts"));
        return out;
    }
    out.push_back(row("Contacts Is Off Limits", "The desktop's privacy settings can allow it", "person.crop.circle.fill",
                      kContactsTint, commands::Run::OpenSettingsPane{"privacy"}, "Contacts"));
    return out;
}

Items reach_rows(people::Way way, const std::string& name, bool clipboard,
                 const std::function<std::optional<std::string>()>& read_clipboard) {
    if (clipboard)
        return clipboard_number_rows(read_clipboard ? read_clipboard() : std::nullopt);
    const int access = tl_contacts_access();
    return contact_rows(way, name, access, access == 1 ? people::find(way, name) : std::nullopt);
}

}  // namespace quick_panel
