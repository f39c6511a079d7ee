#include "commands/catalog.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "native/tl_files.h"
#include "native/tl_status.h"
#include "native/user_dirs.h"
#include "style/texts.h"

namespace commands {
namespace {

constexpr std::string_view kCommand = "Command";

// "System Settings" in this system's words, made once.
std::string_view settings_kind() {
    static const std::string kind = style::local_text("System Settings");
    return kind;
}

Icon symbol(std::string_view name, std::uint32_t tint) {
    return Icon{Icon::Symbol{tint, name}};
}

struct Rows {
    std::vector<Entry> out;

    void add(std::string_view words, std::string title, std::string subtitle, std::string key, std::string_view sym,
             std::uint32_t tint, Run run, std::optional<std::string> confirm = std::nullopt,
             std::string_view kind = kCommand) {
        out.push_back(Entry{words, Command{std::move(title), std::move(subtitle), symbol(sym, tint), std::move(run),
                                           std::move(confirm), std::move(key), kind}});
    }
};

struct SystemRow {
    std::string_view title;
    Run (*run)();
    std::string_view symbol;
    std::string_view words;
};

template <typename T>
Run make() {
    return Run{T{}};
}

// Section 1: subtitle "System", key = title.
constexpr SystemRow kSystem[] = {
    {"Lock Screen", make<Run::LockScreen>, "lock.fill", "lock"},
    {"Sleep", make<Run::Sleep>, "moon.zzz.fill", "sleep"},
    {"Restart", make<Run::Restart>, "arrow.clockwise", "restart reboot"},
    {"Shut Down", make<Run::ShutDown>, "power", "shutdown power off turn off"},
    {"Log Out", make<Run::LogOut>, "rectangle.portrait.and.arrow.right", "logout sign out"},
    {"Toggle Dark Mode", make<Run::ToggleDarkMode>, "circle.lefthalf.filled", "dark light appearance mode theme"},
    {"Eject All Disks", make<Run::EjectAll>, "eject.fill", "eject unmount disks drives"},
    {"Show Desktop", make<Run::ShowDesktop>, "menubar.dock.rectangle", "show desktop hide windows peek clear"},
};

struct Toggle {
    std::string_view title;
    Run (*run)();
    std::string_view symbol;
    std::uint32_t tint;
    std::string_view words;
};

// Section 2. The desktop-icons switch says so when the desktop has none.
constexpr Toggle kToggles[] = {
    {"Toggle Wi-Fi", make<Run::ToggleWifi>, "wifi", 0x0a84ff,
     "wifi wi-fi wireless internet network turn on off|turn wifi on|turn wifi off|wifi on|wifi off|turn on wifi|turn "
     "off wifi"},
    {"Toggle Bluetooth", make<Run::ToggleBluetooth>, "dot.radiowaves.left.and.right", 0x0a84ff,
     "bluetooth airpods headphones turn on off|turn bluetooth on|turn bluetooth off|bluetooth on|bluetooth off|turn "
     "on bluetooth|turn off bluetooth"},
    {"Toggle Do Not Disturb", make<Run::ToggleDoNotDisturb>, "moon.fill", 0x5e5ce6,
     "do not disturb dnd focus notifications silence quiet turn on off|turn on do not disturb|turn off do not "
     "disturb|dnd on|dnd off|do not disturb on|do not disturb off"},
    {"Toggle Night Shift", make<Run::ToggleNightShift>, "moon.stars.fill", 0xff9f0a,
     "night shift warm screen blue light yellow evening eyes turn on off|turn night shift on|turn night shift "
     "off|night shift on|night shift off|turn on night shift|turn off night shift"},
    {"Toggle Desktop Icons", make<Run::ToggleDesktopIcons>, "eye.slash.fill", 0x48484a,
     "hide show desktop icons files clean screen sharing presentation|hide desktop icons|show desktop icons|hide "
     "icons|show icons|clean desktop"},
};

struct Prompt {
    std::string_view key, title, subtitle, symbol;
    std::uint32_t tint;
    std::string_view prompt, words;
};

// The prompt rows: each puts its prompt into the search field.
constexpr Prompt kPrompts[] = {
    {"ask:reminder", "Add Reminder", "Reminders", "checklist", 0xff9500, "remind me to ",
     "reminder remind me add todo task reminders"},
    {"ask:define", "Define a Word", "Dictionary", "character.book.closed.fill", 0xa2382f, "define ",
     "define definition dictionary meaning word look up"},
    {"ask:translate", "Translate", "Translation", "translate", 0x007aff, "translate ",
     "translate translation language translator"},
    {"ask:time", "World Clock", "Time in a city", "clock.fill", 0x34aadc, "time in ",
     "world clock time zone zones city cities time in"},
    {"ask:timer", "Start Timer", "Timer", "timer", 0xff9f0a, "timer ", "timer countdown stopwatch alarm egg kitchen"},
    {"ask:agenda", "Next Meeting", "Calendar", "calendar", 0xff3b30, "next meeting",
     "next meeting calendar agenda events today schedule my day join call"},
    {"ask:event", "Add Event", "Calendar", "calendar.badge.plus", 0xff3b30, "event ",
     "add event calendar new schedule appointment meeting"},
    {"ask:weather", "Weather", "Here, or anywhere", "cloud.sun.fill", 0x0a84ff, "weather",
     "weather forecast temperature rain sunny"},
    {"ask:qr", "QR Code", "Of a link or text", "qrcode", 0x636366, "qr ",
     "qr code make generate share phone link qrcode"},
    {"ask:password", "Generate Password", "Strong, and kept out of clipboard history", "key.fill", 0x5e5ce6,
     "generate password", "password generate random strong secure pin passcode"},
    {"ask:battery", "Battery", "The Mac's, and AirPods', mouse's…", "battery.75percent", 0x34c759, "battery",
     "battery charge power airpods level percent"},
    {"ask:output", "Sound Output", "Where the sound goes", "speaker.wave.2.fill", 0xff2d55, "sound output",
     "sound output audio speakers headphones airpods switch device"},
    {"ask:connect", "Connect Bluetooth Device", "AirPods, headphones, speakers", "dot.radiowaves.left.and.right",
     0x0a84ff, "connect ", "connect bluetooth airpods headphones pair device"},
    {"ask:downloads", "Latest Downloads", "Newest in Downloads", "arrow.down.circle.fill", 0x0a84ff, "latest download",
     "latest download downloads newest last recent file"},
    {"ask:note", "New Note", "Into your notes", "note.text", 0xffcc00, "note ", "note new notes jot write memo idea"},
    {"ask:wifi", "Wi-Fi Password", "To share, with a code to scan", "wifi", 0x0a84ff, "wifi password",
     "wifi wi-fi password share guests network key qr join"},
    {"ask:alarm", "Set Alarm", "At a time: “alarm 7am”", "alarm.fill", 0xff9f0a, "alarm ",
     "alarm wake me up clock morning"},
    {"ask:spell", "Check Spelling", "“spell accomodate”", "a.magnify", 0xa2382f, "spell ",
     "spell spelling spellcheck how do you spell word"},
    {"ask:synonyms", "Synonyms", "From the thesaurus", "character.book.closed.fill", 0xa2382f, "synonyms for ",
     "synonym synonyms thesaurus another word for similar"},
    {"ask:count", "Word Count", "Of what you copied", "number", 0xa2382f, "word count",
     "word count words characters count letters length"},
    {"ask:sleep-timer", "Sleep Timer", "The Mac asleep, or the music stopped, later", "moon.zzz.fill", 0xff9f0a,
     "sleep in ", "sleep timer later music off stop bedtime night|sleep timer|stop music later"},
    {"ask:text-tools", "Text Tools", "UPPERCASE, Title Case… of what you copied", "textformat", 0xa2382f, "text tools",
     "text tools uppercase lowercase title case capitalize line breaks spaces clean|text tools|change case"},
    {"ask:air", "Air Quality", "Fine dust and UV, here or anywhere", "aqi.medium", 0x0a84ff, "air quality",
     "air quality fine dust pollution aqi uv index sunscreen smog|air quality|fine dust"},
    {"ask:tip", "Tip & Split the Bill", "“tip 18% on 84”, “split 120 four ways”", "percent", 0xff9f0a, "tip ",
     "tip calculator split bill check restaurant gratuity|split the bill|tip calculator"},
    {"ask:coin", "Flip a Coin", "Heads or tails", "circle.lefthalf.filled", 0xff9f0a, "flip a coin",
     "flip coin heads tails toss random|flip a coin|heads or tails"},
    {"ask:dice", "Roll a Die", "Or “roll 2d6”, “roll d20”", "die.face.5.fill", 0xff9f0a, "roll a die",
     "roll die dice random d20|roll a die|roll dice"},
    {"ask:pick", "Pick for Me", "“pick sushi, pizza or tacos”, “random number 1 to 10”", "hand.point.right.fill",
     0xff9f0a, "pick ", "pick choose decide random choice for me|pick for me|random number"},
    {"ask:flight", "Flight Status", "Type a flight number: “KE 17”", "airplane", 0x30b0c7, "flight ",
     "flight status plane airline arrival departure track flight|flight status"},
    {"ask:directions", "Directions", "OpenStreetMap, Google Maps", "map.fill", 0x34c759, "directions to ",
     "directions map maps route navigate near me nearby|directions to|near me"},
    {"ask:kitchen", "Kitchen Conversions", "“1 cup flour in grams”, “200 g butter in cups”", "fork.knife", 0xff9f0a,
     "1 cup flour in grams",
     "kitchen cooking baking recipe cups grams tablespoon teaspoon flour sugar butter convert|cups to grams|grams to "
     "cups"},
    {"ask:sizes", "Shoe & Clothing Sizes", "“us 10 shoe in eu”, “us 8 dress in uk”", "shoe.fill", 0x8e8e93,
     "shoe size ",
     "shoe shoes size sizes clothing clothes dress shirt convert us eu uk korean|shoe size|clothing size"},
    {"ask:todo", "To-Do", "Today's reminders, to check off", "checklist", 0xff9500, "todo",
     "todo to do list reminders today due check off my reminders tasks|to do|my reminders"},
    {"ask:stopwatch", "Stopwatch", "Counts up on the status icon", "stopwatch", 0xff9f0a, "stopwatch",
     "stopwatch stop watch count up time lap|stopwatch"},
    // "breaks" as a phrase: as a word it would tie with Text Tools' "breaks".
    {"ask:breaks", "Break Reminders", "“eye break every 20 min”, “stand up every hour”", "figure.walk", 0xff9f0a,
     "eye breaks",
     "break breaks eye stand up stretch water posture every rest reminder|eye breaks|break reminders|breaks"},
    {"ask:price", "Price", "Of a stock or a coin: “apple price”, “btc”", "chart.line.uptrend.xyaxis", 0x30d158,
     "price of ",
     "price prices stock stocks share shares market crypto bitcoin btc ethereum eth coin|stock price|bitcoin price"},
    {"ask:about", "About This Mac", "Model, chip, memory, serial number", "laptopcomputer", 0xff453a, "about this mac",
     "about this mac model serial number specs chip memory system info|about this mac|serial number"},
    {"ask:ip", "My IP Address", "Here, and to the internet", "network", 0x0a84ff, "my ip",
     "my ip address network public local|my ip|ip address"},
    {"ask:holidays", "Holidays", "The next public holidays", "gift.fill", 0xff3b30, "holidays",
     "holidays public bank national day off next holiday|next holiday|public holidays"},
    {"ask:restart", "Restart an App", "Quit it and open it again", "arrow.clockwise.circle.fill", 0xff453a, "restart ",
     "restart relaunch reopen app|restart an app"},
    {"ask:storage", "Disk Space", "How much is free", "internaldrive.fill", 0x0a84ff, "storage",
     "disk space storage free space left how much|disk space|free space"},
    {"ask:track", "Track Package", "Paste its tracking number", "shippingbox.fill", 0xa2845e, "track ",
     "track package parcel tracking delivery shipment order ups fedex usps dhl"},
    {"ask:call", "Call Someone", "Or message, FaceTime, email", "phone.fill", 0x34c759, "call ",
     "call phone message text facetime email contact person mom"},
    {"ask:busy", "What's Slowing My Mac", "The apps using the most, to quit", "gauge.with.dots.needle.67percent",
     0xff453a, "what's slowing my mac",
     "slow slowing busy cpu memory ram usage activity task manager processes fan hot apps|what's slowing my mac|why is "
     "my mac slow|task manager"},
    {"ask:online", "Is the Internet Down?", "Checks Wi-Fi, the router and the internet", "wifi.exclamationmark",
     0x0a84ff, "is the internet down",
     "internet down online offline connection wifi wi-fi network check working router|is the internet down|am i "
     "online"},
    {"ask:now-playing", "Now Playing", "In Music or Spotify", "music.note", 0xff2d55, "now playing",
     "now playing song track music spotify current what's playing listening|now playing|what's playing"},
    {"ask:play", "Play a Song or Artist", "From your library: “play lumen harrow”", "play.circle.fill", 0xff2d55,
     "play ", "play music song songs artist album playlist spotify library listen"},
};

struct Direct {
    std::string_view key, title, subtitle;
    Run (*run)();
    std::string_view symbol;
    std::uint32_t tint;
    std::string_view words;
};

Run media_key(std::uint8_t key) {
    return Run::MediaKey{key};
}

// Section 4. The speed test comes with the network service.
const Direct kDirect[] = {
    {"pomodoro", "Pomodoro", "A 25-minute timer",
     [] {
         return Run{Run::StartTimer{1500, "Pomodoro"}};
     },
     "timer", 0xff9f0a, "pomodoro focus timer 25 work"},
    {"selection", "Use Selected Text", "In the app you were in: translate, define, search it",
     make<Run::UseSelectedText>, "character.cursor.ibeam", 0xa2382f,
     "selected selection text highlight translate define look up"},
    {"paste-plain", "Paste as Plain Text", "What you copied, without its formatting", make<Run::PastePlain>,
     "doc.plaintext", 0x30d158, "paste plain text unformatted match style clean strip formatting"},
    {"awake", "Keep Awake", "Until you stop it",
     [] {
         return Run{Run::KeepAwake{0, 0}};
     },
     "cup.and.saucer.fill", 0xa2845e, "keep awake caffeinate amphetamine prevent sleep screen on stay awake"},
    {"media:play", "Play/Pause", "Music", [] { return media_key(16); }, "playpause.fill", 0xff2d55,
     "play pause music song resume playing spotify stop"},
    {"media:next", "Next Track", "Music", [] { return media_key(17); }, "forward.fill", 0xff2d55,
     "next skip song track forward"},
    {"music:love", "Love This Song", "In Music",
     [] {
         return Run{Run::Music{music::Player::Music, music::Do{music::Do::Love{}}}};
     },
     "heart.fill", 0xff2d55, "love like heart favorite favourite song track music"},
    {"clean-keyboard", "Clean Keyboard", "Keys and clicks off for 30 seconds, to wipe it",
     [] { return Run{Run::CleanKeyboard{30}}; }, "keyboard", 0xff453a,
     "clean cleaning keyboard wipe lock disable keys keyboard trackpad dust"},
    {"media:previous", "Previous Track", "Music", [] { return media_key(18); }, "backward.fill", 0xff2d55,
     "previous back song track last rewind"},
    {"sound:mute", "Mute", "Sound", [] { return Run{Run::SetSound{media::Change::muting(true)}}; },
     "speaker.slash.fill", 0xff2d55, "mute sound silence quiet audio"},
    {"sound:up", "Volume Up", "Sound",
     [] {
         return Run{Run::SetSound{media::Change::volume({media::Step::How::Up, 0})}};
     },
     "speaker.wave.3.fill", 0xff2d55, "volume up louder sound audio"},
    {"sound:down", "Volume Down", "Sound",
     [] {
         return Run{Run::SetSound{media::Change::volume({media::Step::How::Down, 0})}};
     },
     "speaker.wave.1.fill", 0xff2d55, "volume down quieter softer sound audio"},
    {"screen:up", "Brightness Up", "Built-in screen",
     [] {
         return Run{Run::SetSound{media::Change::brightness({media::Step::How::Up, 0})}};
     },
     "sun.max.fill", 0x0a84ff, "brightness up brighter screen display"},
    {"screen:down", "Brightness Down", "Built-in screen",
     [] {
         return Run{Run::SetSound{media::Change::brightness({media::Step::How::Down, 0})}};
     },
     "sun.min.fill", 0x0a84ff, "brightness down dim dimmer darker screen display"},
};

// A folder of the home folder; the bare name when HOME is unset.
std::string below(const std::string& home, std::string_view name) {
    if (home.empty())
        return std::string(name);
    return home + (home.ends_with('/') ? "" : "/") + std::string(name);
}

struct Own {
    std::string_view title;
    Run (*run)(const CatalogInputs&);
    std::string_view symbol;
    std::string_view words;
};

// Section 6: subtitle "Tolvane", key = title. Quick Open Settings waits for
// the settings window's pages.
const Own kOwn[] = {
    {"Tidy Up Desktop",
     [](const CatalogInputs& in) {
         return Run{Run::TidyUp{in.desktop.empty() ? below(in.home, "Desktop") : in.desktop}};
     },
     "sparkles.rectangle.stack", "tidy up clean desktop organize sort screenshots mess"},
    {"Tidy Up Downloads",
     [](const CatalogInputs& in) {
         return Run{Run::TidyUp{in.downloads.empty() ? below(in.home, "Downloads") : in.downloads}};
     },
     "sparkles.rectangle.stack", "tidy up clean downloads organize sort installers mess"},
    {"Disk Usage", [](const CatalogInputs&) { return make<Run::DiskUsage>(); }, "chart.pie.fill",
     "disk space storage daisydisk usage"},
    {"Free Up Space", [](const CatalogInputs&) { return make<Run::FreeUpSpace>(); }, "sparkles",
     "free up space clean up storage full disk delete junk cleaner installers caches backups"},
    {"Dual Pane", [](const CatalogInputs&) { return make<Run::DualPane>(); }, "rectangle.split.2x1.fill",
     "dual pane split two panes side by side commander"},
    {"New Tolvane Window", [](const CatalogInputs&) { return make<Run::NewWindow>(); }, "macwindow",
     "new window finder tolvane"},
    {"Tolvane Settings", [](const CatalogInputs&) { return make<Run::OpenSettings>(); }, "gearshape.fill",
     "settings preferences tolvane tolvane"},
    {"Manage Snippets", [](const CatalogInputs&) { return Run{Run::OpenSettings{"snippets"}}; }, "text.quote",
     "snippets manage edit add text expansion keywords templates"},
    {"About Tolvane", [](const CatalogInputs&) { return make<Run::About>(); }, "info.circle.fill",
     "about version tolvane tolvane licenses acknowledgements"},
    {"Check for Updates", [](const CatalogInputs&) { return make<Run::CheckForUpdates>(); }, "arrow.down.circle.fill",
     "update upgrade new version sparkle"},
    {"Show Log File", [](const CatalogInputs&) { return make<Run::ShowLog>(); }, "doc.text.fill",
     "log logs console errors crash debug"},
};

// Section 12: the pages the desktop's settings have; the runner knows how
// each desktop opens them (commands::settings_argv).
constexpr Pane kPanes[] = {
    {"Wi-Fi", "wifi", "wifi", 0x0a84ff, "wifi wireless internet"},
    {"Bluetooth", "bluetooth", "wave.3.right", 0x0a84ff, "bluetooth airpods headphones"},
    {"Network", "network", "network", 0x0a84ff, "network ethernet vpn"},
    {"Displays", "display", "sun.max.fill", 0x0a84ff, "display monitor resolution brightness night shift"},
    {"Sound", "sound", "speaker.wave.3.fill", 0xff2d55, "sound volume audio output input"},
    {"Notifications", "notifications", "bell.badge.fill", 0xff3b30, "notifications alerts"},
    {"Battery", "power", "battery.100percent", 0x34c759, "battery power energy"},
    {"Appearance", "background", "circle.lefthalf.filled", 0x48484a, "appearance dark light accent"},
    {"Desktop & Dock", "multitasking", "menubar.dock.rectangle", 0x48484a, "desktop dock stage manager hot corners"},
    {"Keyboard", "keyboard", "keyboard.fill", 0x8e8e93, "keyboard shortcuts input sources"},
    {"Mouse", "mouse", "computermouse.fill", 0x8e8e93, "mouse"},
    {"Privacy & Security", "privacy", "hand.raised.fill", 0x0a84ff, "privacy security permissions"},
    {"Users & Groups", "users", "person.2.fill", 0x0a84ff, "users groups accounts"},
    {"Internet Accounts", "online-accounts", "at", 0x0a84ff, "internet accounts mail"},
    {"Accessibility", "universal-access", "accessibility", 0x0a84ff, "accessibility zoom voiceover"},
    {"Sharing", "sharing", "square.and.arrow.up.fill", 0x8e8e93, "sharing airplay file sharing"},
    {"Printers & Scanners", "printers", "printer.fill", 0x8e8e93, "printers scanners print"},
    {"Date & Time", "datetime", "clock.fill", 0x0a84ff, "date time clock"},
    {"Language & Region", "region", "globe", 0x0a84ff, "language region locale"},
};

}  // namespace

std::span<const Pane> panes() {
    return kPanes;
}

CatalogInputs CatalogInputs::system() {
    const char* home = std::getenv("HOME");
    std::error_code ec;
    const bool backlight = !std::filesystem::is_empty("/sys/class/backlight", ec) && !ec;
    CatalogInputs in{tl_trash_word(), home ? home : "", backlight, tl_status_item_shown() != 0, {}, {}};
    if (!in.home.empty()) {
        // Read once: the catalog is made for every query.
        const auto dirs = user_dirs::read(in.home);
        if (const auto it = dirs.find("DESKTOP"); it != dirs.end())
            in.desktop = it->second;
        if (const auto it = dirs.find("DOWNLOAD"); it != dirs.end())
            in.downloads = it->second;
    }
    return in;
}

namespace {

struct Capture {
    shots::Action action;
    std::string_view symbol;
    std::string_view words;
};

// Scan QR Code comes before Pick Color here.
constexpr Capture kCaptures[] = {
    {shots::Action::Area, "rectangle.dashed", "screenshot capture area region selection snip"},
    {shots::Action::Window, "macwindow", "screenshot capture window"},
    {shots::Action::Screen, "display", "screenshot capture screen fullscreen display"},
    {shots::Action::Text, "text.viewfinder", "ocr text recognize screenshot capture copy"},
    {shots::Action::ScanQrCode, "qrcode.viewfinder", "qr code scan read barcode qrcode"},
    {shots::Action::PickColor, "eyedropper", "color colour picker eyedropper hex pick"},
    {shots::Action::RecordScreen, "record.circle",
     "record screen recording video capture movie mp4 screencast stop|record screen|screen recording|stop recording"},
    {shots::Action::RecordArea, "rectangle.dashed.badge.record",
     "record area region recording video capture movie mp4 screencast stop|record area|record part of the "
     "screen|stop recording"},
};

}  // namespace

std::vector<Entry> catalog() {
    return catalog(CatalogInputs::system());
}

std::vector<Entry> catalog(const CatalogInputs& in) {
    Rows rows;
    rows.out.reserve(160);
    for (const auto& r : kSystem)
        rows.add(r.words, std::string(r.title), "System", std::string(r.title), r.symbol, 0xff453a, r.run());
    for (const auto& t : kToggles) {
        std::string key = "toggle:";
        for (char c : t.title.substr(std::string_view("Toggle ").size()))
            key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        rows.add(t.words, std::string(t.title), "System", std::move(key), t.symbol, t.tint, t.run());
    }
    for (const auto& p : kPrompts) {
        // Without a tray the stopwatch counts where its prompt leads.
        const std::string subtitle =
            !in.status_icon && p.key == "ask:stopwatch" ? "Counts up in Quick Open" : style::local_text(p.subtitle);
        rows.add(p.words, style::local_text(p.title), subtitle, std::string(p.key), p.symbol, p.tint,
                 Run::Ask{std::string(p.prompt)});
    }
    for (const auto& d : kDirect) {
        if (!in.backlight && d.key.starts_with("screen:"))
            continue;  // no screen here whose brightness can be set
        rows.add(d.words, std::string(d.title), std::string(d.subtitle), std::string(d.key), d.symbol, d.tint, d.run());
    }
    rows.add("empty trash bin rubbish", "Empty " + in.trash, "System", "empty-trash", "trash.fill", 0xff453a,
             Run::EmptyTrash{}, "Erase what's in the " + in.trash + " for good? Return again to empty it.");
    for (const auto& o : kOwn)
        rows.add(o.words, std::string(o.title), std::string(kProduct), std::string(o.title), o.symbol, 0x0a84ff,
                 o.run(in));
    rows.add("trash bin rubbish", in.trash, std::string(kProduct), "trash", "trash.fill", 0x0a84ff, Run::ShowTrash{});
    for (const auto& c : kCaptures) {
        const bool recording = c.action == shots::Action::RecordScreen || c.action == shots::Action::RecordArea;
        const std::string title(shots::title(c.action));
        rows.add(c.words, title, recording ? "Screen Recording" : "Screenshot", "shot:" + title, c.symbol, 0xbf5af2,
                 Run::Screenshot{c.action});
    }
    for (windows::Place place : windows::all_places()) {
        const auto& about = windows::info(place);
        rows.add(about.keywords, std::string(about.title), "Window", "window:" + std::string(about.key), about.symbol,
                 0x5e5ce6, Run::Window{place});
    }
    // Developer rows.
    for (dev::Tool tool : dev::kTools) {
        const auto about = dev::about(tool);
        rows.add(about.keywords, std::string(about.title), "Developer", "dev:" + std::string(about.title), about.symbol,
                 0xa2845e, Run::DevTool{tool});
    }
    rows.add("uuid guid generate random id", "Generate UUID", "Developer", "dev:uuid", "number", 0xa2845e,
             Run::CopyUuid{});
    rows.add("timestamp unix epoch now time seconds", "Copy Unix Timestamp", "Developer", "dev:timestamp", "clock",
             0xa2845e, Run::CopyUnixTime{});
    rows.add("ports listening kill port server process localhost", "Listening Ports", "Developer", "dev:ports",
             "network", 0xa2845e, Run::Ask{"ports"});
    // Launcher modes.
    rows.add("clipboard history paste copied pasteboard", "Clipboard History", std::string(kProduct), "clipboard",
             "doc.on.clipboard", 0x30d158, Run::ShowMode{1});
    // The plural as a phrase: a single-word hit would tie with Tidy Up
    // Desktop's "screenshots", which the catalogue lists first.
    rows.add("screenshot history screenshots captures recent taken|screenshots", "Screenshot History",
             std::string(kProduct), "screenshots", "photo.on.rectangle", 0xbf5af2, Run::ShowMode{3});
    rows.add("welcome onboarding permissions setup getting started tour", "Welcome to " + std::string(kProduct),
             std::string(kProduct), "welcome", "hand.wave.fill", 0x0a84ff, Run::Welcome{});
    rows.add("emoji symbols smiley characters arrows special", "Emoji & Symbols", std::string(kProduct), "emoji",
             "face.smiling", 0xffb800, Run::ShowMode{2});
    rows.add("clear clipboard history forget", "Clear Clipboard History", std::string(kProduct), "clear-clipboard",
             "trash.fill", 0x30d158, Run::ClearClipboardHistory{},
             "Forget everything copied? Return again to clear the history.");
    rows.add("edit last screenshot annotate markup", "Edit Last Screenshot", "Screenshot", "shot:edit-last",
             "pencil.tip", 0xbf5af2, Run::EditLastScreenshot{});
    for (const auto& p : kPanes)
        rows.add(p.words, style::local_text(p.title), {}, "settings:" + std::string(p.id), p.symbol, p.tint,
                 Run::OpenSettingsPane{std::string(p.id)}, std::nullopt, settings_kind());
    return std::move(rows.out);
}

}  // namespace commands
