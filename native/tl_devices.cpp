#include "native/tl_devices.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "native/device_state.h"
#include "native/tl_audio.h"
#include "native/tl_x11.h"

namespace {

using namespace std::chrono_literals;
using tl_internal::BluetoothDevice;

constexpr auto kWait = 100ms;       // longest a caller waits for a service
// A switch the user asked for: its change signal can come late from a busy
// service, and a refusal shows as no change within this time.
constexpr auto kChangeWait = 5s;
// Calls made on the caller's thread for a user's action (lock, keep awake,
// the playing player): a service busy for a moment still gets to answer.
constexpr int kCallMs = 1000;
constexpr int kWatchCallMs = 3000;  // calls made on the watcher's own thread
constexpr int kSettleMs = 20;       // change signals are gathered this long
constexpr int kBluezSettleMs = 50;  // BlueZ's, from the first: one device's news come in several
// A locker shows it has the screen within this, looked at every kLockerPoll.
constexpr auto kLockerWait = 2s;
constexpr auto kLockerPoll = 100ms;

const QString kNm = "org.freedesktop.NetworkManager";
const QString kNmPath = "/org/freedesktop/NetworkManager";
const QString kBluez = "org.bluez";
const QString kUpower = "org.freedesktop.UPower";
const QString kUpowerPath = "/org/freedesktop/UPower";
const QString kDisplayDevice = "/org/freedesktop/UPower/devices/DisplayDevice";
const QString kProps = "org.freedesktop.DBus.Properties";
const QString kLogin = "org.freedesktop.login1";
const QString kLoginPath = "/org/freedesktop/login1";
const QString kScreenSaver = "org.freedesktop.ScreenSaver";

char* dup_string(const QByteArray& bytes) {
    char* out = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, bytes.constData(), bytes.size());
    out[bytes.size()] = '\0';
    return out;
}

// The lines joined with '\n', as a malloc'ed string the caller frees.
char* dup_lines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const auto& l : lines)
        joined += (joined.empty() ? "" : "\n") + l;
    return dup_string(QByteArray::fromStdString(joined));
}

// The value of a Get reply, unwrapped from its variant; invalid on an error.
QVariant reply_value(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QVariant v = reply.arguments().first();
    if (v.canConvert<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

QVariant get_property(const QDBusConnection& bus, const QString& service, const QString& path, const QString& iface,
                      const QString& name, int timeout_ms) {
    auto call = QDBusMessage::createMethodCall(service, path, kProps, "Get");
    call << iface << name;
    return reply_value(bus.call(call, QDBus::Block, timeout_ms));
}

QVariantMap get_all(const QDBusConnection& bus, const QString& service, const QString& path, const QString& iface,
                    int timeout_ms) {
    auto call = QDBusMessage::createMethodCall(service, path, kProps, "GetAll");
    call << iface;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeout_ms);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QVariantMap map;
    reply.arguments().first().value<QDBusArgument>() >> map;
    return map;
}

void set_property(const QDBusConnection& bus, const QString& service, const QString& path, const QString& iface,
                  const QString& name, const QVariant& value) {
    auto call = QDBusMessage::createMethodCall(service, path, kProps, "Set");
    call << iface << name << QVariant::fromValue(QDBusVariant(value));
    bus.send(call);
}

QString object_path(const QVariant& v) {
    if (v.canConvert<QDBusObjectPath>())
        return v.value<QDBusObjectPath>().path();
    return v.toString();
}

// Reads a{oa{sa{sv}}} (GetManagedObjects) into path -> interface -> properties.
using Managed = QMap<QString, QMap<QString, QVariantMap>>;
Managed read_managed(const QDBusArgument& arg) {
    Managed out;
    arg.beginMap();
    while (!arg.atEnd()) {
        QDBusObjectPath path;
        QMap<QString, QVariantMap> ifaces;
        arg.beginMapEntry();
        arg >> path;
        arg.beginMap();
        while (!arg.atEnd()) {
            QString name;
            QVariantMap props;
            arg.beginMapEntry();
            arg >> name >> props;
            arg.endMapEntry();
            ifaces.insert(name, props);
        }
        arg.endMap();
        arg.endMapEntry();
        out.insert(path.path(), ifaces);
    }
    arg.endMap();
    return out;
}

// The copy of the bus services' state, shared between the watcher's thread
// (which writes it) and callers (who read it).
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    tl_internal::DeviceState state;
};

Shared& shared() {
    static Shared* s = new Shared;
    return *s;
}

}  // namespace

// Keeps `shared().state` current: reads each service when it appears and again
// after its change signals. Lives on its own thread.
class DeviceWatch : public QObject {
    Q_OBJECT

public:
    DeviceWatch() : bus_(QDBusConnection::systemBus()), nm_timer_(this), bt_timer_(this), up_timer_(this) {}

    Q_INVOKABLE void start() {
        for (auto* timer : {&nm_timer_, &bt_timer_, &up_timer_}) {
            timer->setSingleShot(true);
            timer->setInterval(kSettleMs);
        }
        bt_timer_.setInterval(kBluezSettleMs);
        connect(&nm_timer_, &QTimer::timeout, this, &DeviceWatch::read_nm);
        connect(&bt_timer_, &QTimer::timeout, this, &DeviceWatch::flush_bluez);
        connect(&up_timer_, &QTimer::timeout, this, &DeviceWatch::read_upower);
        if (bus_.isConnected()) {
            auto* names = new QDBusServiceWatcher(this);
            names->setConnection(bus_);
            names->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
            for (const QString& name : {kNm, kBluez, kUpower})
                names->addWatchedService(name);
            connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this, [this](const QString& name) {
                if (name == kNm)
                    nm_timer_.start();
                else if (name == kBluez)
                    bluez_changed();
                else
                    up_timer_.start();
            });
            const char* props = "PropertiesChanged";
            bus_.connect(kNm, "", kProps, props, this, SLOT(nm_changed()));
            bus_.connect(kNm, "", kNm, props, this, SLOT(nm_changed()));
            bus_.connect(kNm, "", kNm, "DeviceAdded", this, SLOT(nm_changed()));
            bus_.connect(kNm, "", kNm, "DeviceRemoved", this, SLOT(nm_changed()));
            bus_.connect(kNm, "", kNm + ".Device", "StateChanged", this, SLOT(nm_changed()));
            bus_.connect(kBluez, "", kProps, props, this,
                         SLOT(bluez_properties(QString, QVariantMap, QStringList, QDBusMessage)));
            bus_.connect(kBluez, "", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded", this,
                         SLOT(bluez_changed()));
            bus_.connect(kBluez, "", "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved", this,
                         SLOT(bluez_changed()));
            bus_.connect(kUpower, "", kProps, props, this, SLOT(upower_changed()));
            bus_.connect(kUpower, "", kUpower, "DeviceAdded", this, SLOT(upower_changed()));
            bus_.connect(kUpower, "", kUpower, "DeviceRemoved", this, SLOT(upower_changed()));
        }
        read_nm();
        read_bluez();
        read_upower();
    }

public Q_SLOTS:
    void nm_changed() { nm_timer_.start(); }
    void bluez_changed() {
        bt_read_ = true;
        gather_bluez();
    }
    // BlueZ says what changed: taken over without reading again, but only
    // once the changes of the next kBluezSettleMs are in, all in one step. BlueZ
    // reports one device's news (connected, then its name) in separate
    // signals, and a reader in between would see the device half updated.
    // Changes to properties nobody reads (signal strength while scanning)
    // are dropped here.
    void bluez_properties(const QString& iface, const QVariantMap& changed, const QStringList& invalidated,
                          const QDBusMessage& message) {
        if (!invalidated.isEmpty() || (iface != "org.bluez.Device1" && iface != "org.bluez.Adapter1")) {
            bluez_changed();
            return;
        }
        static const QStringList kDeviceKeys = {"Address", "Name", "Alias", "Icon", "Class", "Paired", "Connected"};
        const QStringList& kept = iface == "org.bluez.Adapter1" ? QStringList{"Powered"} : kDeviceKeys;
        if (std::none_of(kept.begin(), kept.end(), [&](const QString& key) { return changed.contains(key); }))
            return;
        bt_pending_.push_back({message.path(), iface == "org.bluez.Adapter1", changed});
        gather_bluez();
    }
    void upower_changed() { up_timer_.start(); }

private:
    // One PropertiesChanged of BlueZ, waiting to be taken over.
    struct BluezChange {
        QString path;
        bool adapter = false;
        QVariantMap changed;
    };

    // Starts the gathering time unless it runs: a stream of changes can't
    // put the update off for ever.
    void gather_bluez() {
        if (!bt_timer_.isActive())
            bt_timer_.start();
    }

    // Takes over what was gathered in one step: a full read when something
    // asked for one (it already holds the changes signalled before it), else
    // the changes in the order they came.
    void flush_bluez() {
        auto pending = std::move(bt_pending_);
        bt_pending_.clear();
        if (bt_read_) {
            bt_read_ = false;
            read_bluez();
            return;
        }
        publish([&](tl_internal::DeviceState& s) {
            for (const auto& c : pending)
                apply_bluez(s, c);
        });
    }

    static void apply_bluez(tl_internal::DeviceState& s, const BluezChange& c) {
        if (c.adapter) {
            if (c.path == s.adapter && c.changed.contains("Powered"))
                s.bluetooth_powered = c.changed.value("Powered").toBool() ? 1 : 0;
            return;
        }
        for (auto& d : s.bluetooth_devices)
            if (d.path == c.path)
                take_device_properties(d, c.changed);
    }

    // The Device1 properties the answers use, those of `props` that are there.
    static void take_device_properties(BluetoothDevice& d, const QVariantMap& props) {
        auto has = [&](const char* key) { return props.contains(key); };
        auto value = [&](const char* key) { return props.value(key); };
        if (has("Address"))
            d.address = value("Address").toString();
        if (has("Name"))
            d.name = value("Name").toString();
        if (has("Alias"))
            d.alias = value("Alias").toString();
        if (has("Icon"))
            d.icon = value("Icon").toString();
        if (has("Class"))
            d.device_class = value("Class").toUInt();
        if (has("Paired"))
            d.paired = value("Paired").toBool();
        if (has("Connected"))
            d.connected = value("Connected").toBool();
    }

    template <typename F>
    void publish(F&& change) {
        {
            std::lock_guard lock(shared().mutex);
            change(shared().state);
            ++shared().state.generation;
        }
        shared().changed.notify_all();
    }

    void read_nm() {
        int wifi = -1;
        QString device, iface, ssid;
        const QVariantMap manager = get_all(bus_, kNm, kNmPath, kNm, kWatchCallMs);
        if (!manager.isEmpty()) {
            auto call = QDBusMessage::createMethodCall(kNm, kNmPath, kNm, "GetDevices");
            const QDBusMessage reply = bus_.call(call, QDBus::Block, kWatchCallMs);
            QList<QDBusObjectPath> devices;
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                reply.arguments().first().value<QDBusArgument>() >> devices;
            for (const auto& path : devices) {
                const QVariantMap d = get_all(bus_, kNm, path.path(), kNm + ".Device", kWatchCallMs);
                if (d.value("DeviceType").toUInt() != 2)
                    continue;
                device = path.path();
                iface = d.value("Interface").toString();
                break;
            }
            if (!device.isEmpty()) {
                wifi = manager.value("WirelessEnabled").toBool() ? 1 : 0;
                const QString ap = object_path(
                    get_property(bus_, kNm, device, kNm + ".Device.Wireless", "ActiveAccessPoint", kWatchCallMs));
                if (!ap.isEmpty() && ap != "/") {
                    const QByteArray bytes =
                        get_property(bus_, kNm, ap, kNm + ".AccessPoint", "Ssid", kWatchCallMs).toByteArray();
                    ssid = QString::fromUtf8(bytes);
                }
            }
        }
        publish([&](tl_internal::DeviceState& s) {
            s.nm_read = true;
            s.wifi = wifi;
            s.wifi_device = device;
            s.wifi_interface = iface;
            s.ssid = ssid;
        });
    }

    void read_bluez() {
        auto call =
            QDBusMessage::createMethodCall(kBluez, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
        const QDBusMessage reply = bus_.call(call, QDBus::Block, kWatchCallMs);
        QString adapter;
        int powered = -1;
        std::vector<BluetoothDevice> devices;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const Managed objects = read_managed(reply.arguments().first().value<QDBusArgument>());
            for (auto it = objects.begin(); it != objects.end(); ++it) {
                if (adapter.isEmpty() && it->contains("org.bluez.Adapter1")) {
                    adapter = it.key();
                    powered = it->value("org.bluez.Adapter1").value("Powered").toBool() ? 1 : 0;
                }
                if (!it->contains("org.bluez.Device1"))
                    continue;
                const QVariantMap d = it->value("org.bluez.Device1");
                BluetoothDevice dev;
                dev.path = it.key();
                take_device_properties(dev, d);
                if (it->contains("org.bluez.Battery1"))
                    dev.battery = int(it->value("org.bluez.Battery1").value("Percentage").toUInt());
                devices.push_back(std::move(dev));
            }
        }
        publish([&](tl_internal::DeviceState& s) {
            s.bluez_read = true;
            s.adapter = adapter;
            s.bluetooth_powered = powered;
            s.bluetooth_devices = std::move(devices);
        });
    }

    void read_upower() {
        tl_internal::Battery battery;
        const QVariantMap d = get_all(bus_, kUpower, kDisplayDevice, kUpower + ".Device", kWatchCallMs);
        // Type 2 is a battery; the display device stands for all of them.
        if (d.value("IsPresent").toBool() && d.value("Type").toUInt() == 2) {
            battery.present = true;
            battery.percentage = d.value("Percentage").toDouble();
            battery.state = d.value("State").toUInt();
            battery.time_to_empty = d.value("TimeToEmpty").toLongLong();
            battery.time_to_full = d.value("TimeToFull").toLongLong();
            battery.on_battery = get_property(bus_, kUpower, kUpowerPath, kUpower, "OnBattery", kWatchCallMs).toBool();
        }
        publish([&](tl_internal::DeviceState& s) {
            s.upower_read = true;
            s.battery = battery;
        });
    }

    QDBusConnection bus_;
    QTimer nm_timer_, bt_timer_, up_timer_;
    std::vector<BluezChange> bt_pending_;
    bool bt_read_ = false;
};

namespace {

// Starts the one watcher thread on first use; whether it runs (it needs an
// application object). Not in the template below: each instantiation of it
// would have its own once_flag and start a watcher of its own, and watchers
// that apply the same changes at different times undo each other's.
bool watching() {
    static const bool running = [] {
        if (!QCoreApplication::instance())
            return false;
        auto* thread = new QThread;
        thread->setObjectName("devices");
        auto* watch = new DeviceWatch;
        watch->moveToThread(thread);
        QObject::connect(thread, &QThread::finished, watch, &QObject::deleteLater);
        thread->start();
        QMetaObject::invokeMethod(watch, "start", Qt::QueuedConnection);
        // The thread stops with the application object.
        static QThread* started = thread;
        qAddPostRoutine([] {
            started->quit();
            started->wait(2000);
        });
        return true;
    }();
    return running;
}

// Waits (up to `limit`) until `ready` holds for the copy and answers a snapshot of it.
template <typename Ready>
tl_internal::DeviceState snapshot(Ready ready, std::chrono::milliseconds limit = kWait) {
    const bool watched = watching();
    std::unique_lock lock(shared().mutex);
    // Without an application object nothing reads the services: no waiting.
    if (watched)
        shared().changed.wait_for(lock, limit, [&] { return ready(shared().state); });
    return shared().state;
}

tl_internal::DeviceState wait_nm() {
    return snapshot([](const tl_internal::DeviceState& s) { return s.nm_read; });
}
tl_internal::DeviceState wait_bluez() {
    return snapshot([](const tl_internal::DeviceState& s) { return s.bluez_read; });
}

// Waits up to kChangeWait for the copy to show the switch `want`, answers the copy.
template <typename Test>
tl_internal::DeviceState wait_until(Test want) {
    return snapshot(want, kChangeWait);
}

// The keep-awake hold: the screen saver's cookie and logind's inhibitor.
struct KeepAwake {
    std::mutex mutex;
    bool has_cookie = false;
    uint32_t cookie = 0;
    int inhibitor = -1;
    bool held() const { return has_cookie || inhibitor >= 0; }
};

KeepAwake& keep_awake() {
    static KeepAwake* k = new KeepAwake;
    return *k;
}

bool session_has(const QString& name) {
    auto bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(name).value();
}

bool call_ok(const QDBusConnection& bus, const QDBusMessage& call) {
    if (!bus.isConnected())
        return false;
    return bus.call(call, QDBus::Block, kCallMs).type() == QDBusMessage::ReplyMessage;
}

QString screensaver_path() {
    return "/org/freedesktop/ScreenSaver";
}

// This login's session id for logind: $XDG_SESSION_ID, else the session of
// this process.
QString login_session() {
    const QString id = qEnvironmentVariable("XDG_SESSION_ID");
    if (!id.isEmpty())
        return id;
    auto bus = QDBusConnection::systemBus();
    auto call = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLogin + ".Manager", "GetSessionByPID");
    call << uint32_t(::getpid());
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QString path = object_path(reply.arguments().first());
    return get_property(bus, kLogin, path, kLogin + ".Session", "Id", kCallMs).toString();
}

// The object path of a logind session, by its id; empty when unknown.
QString session_object(const QString& id) {
    auto call = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLogin + ".Manager", "GetSession");
    call << id;
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return object_path(reply.arguments().first());
}

// Whether a screen locker has the screen: logind's locked hint for the
// session (set by the lockers of GNOME, KDE and light-locker), the session
// screen saver saying it is active, or, on X11, another client holding the
// keyboard, as i3lock, slock and xscreensaver do.
bool screen_locked(const QString& session_path) {
    if (!session_path.isEmpty() &&
        get_property(QDBusConnection::systemBus(), kLogin, session_path, kLogin + ".Session", "LockedHint", kCallMs)
            .toBool())
        return true;
    if (session_has(kScreenSaver)) {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(kScreenSaver, screensaver_path(), kScreenSaver, "GetActive"), QDBus::Block,
            kCallMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
            reply.arguments().first().toBool())
            return true;
    }
    return tl_x11_available() && !tl_keyboard_free();
}

// Waits a moment for a locker to take the screen after logind passed on the
// request.
bool locker_answers(const QString& session_path) {
    const auto until = std::chrono::steady_clock::now() + kLockerWait;
    for (;;) {
        if (screen_locked(session_path))
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(kLockerPoll);
    }
}

// Sends a method call to the MPRIS player that plays now, else to the first.
// Whether a player was there to take it.
bool to_player(const char* method) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    QStringList players;
    for (const QString& name : bus.interface()->registeredServiceNames().value())
        if (name.startsWith("org.mpris.MediaPlayer2."))
            players << name;
    if (players.isEmpty())
        return false;
    players.sort();
    QString target = players.first();
    for (const QString& player : players) {
        if (get_property(bus, player, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", "PlaybackStatus",
                         kCallMs)
                .toString() == "Playing") {
            target = player;
            break;
        }
    }
    return bus.send(
        QDBusMessage::createMethodCall(target, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", method));
}

}  // namespace

namespace tl_internal {

std::vector<std::string> bluetooth_input_names(const std::vector<BluetoothDevice>& devices) {
    std::vector<std::string> names;
    for (const auto& d : devices) {
        if (!d.paired || !d.connected)
            continue;
        // Major device class 5 is peripherals (keyboards, mice, trackpads);
        // BlueZ also names them by icon.
        const bool peripheral = ((d.device_class >> 8) & 0x1F) == 5 || d.icon.startsWith("input-");
        if (!peripheral)
            continue;
        const QString name = !d.alias.isEmpty() ? d.alias : d.name;
        names.push_back(name.isEmpty() ? "A Bluetooth device" : name.toStdString());
    }
    return names;
}

std::vector<std::string> bluetooth_device_lines(const std::vector<BluetoothDevice>& devices) {
    std::vector<std::string> lines;
    for (const auto& d : devices) {
        QString name = !d.alias.isEmpty() ? d.alias : d.name;
        if (!d.paired || d.address.isEmpty() || name.isEmpty())
            continue;
        name.replace('\t', ' ');
        lines.push_back((d.address + '\t' + name + '\t' + (d.connected ? "1" : "0")).toStdString());
    }
    return lines;
}

std::string bluetooth_kind(const QString& icon) {
    static const std::pair<const char*, const char*> kKinds[] = {
        {"audio-headphones", "Headphones"}, {"audio-headset", "Headset"},   {"audio-card", "Speaker"},
        {"audio-speakers", "Speaker"},      {"input-keyboard", "Keyboard"}, {"input-mouse", "Mouse"},
        {"input-tablet", "Tablet"},         {"input-gaming", "Gamepad"},    {"phone", "Phone"},
        {"computer", "Computer"},
    };
    for (const auto& [name, kind] : kKinds)
        if (icon == QLatin1String(name))
            return kind;
    return {};
}

std::vector<std::string> bluetooth_paired_lines(const std::vector<BluetoothDevice>& devices) {
    std::vector<std::string> lines;
    for (const auto& d : devices) {
        QString name = !d.alias.isEmpty() ? d.alias : d.name;
        if (!d.paired || d.address.isEmpty() || name.isEmpty())
            continue;
        name.replace('\t', ' ');
        lines.push_back((d.address + '\t' + name + '\t' + (d.connected ? "1" : "0")).toStdString() + '\t' +
                        bluetooth_kind(d.icon) + '\t' + std::to_string(d.battery));
    }
    return lines;
}

bool battery_facts(const Battery& b, int32_t* percent, uint8_t* charging, uint8_t* on_mains, int32_t* minutes) {
    if (!b.present)
        return false;
    // UPower states: 1 charging, 2 discharging, 4 full, 5 pending charge.
    const bool is_charging = b.state == 1;
    const int64_t seconds = is_charging ? b.time_to_full : b.time_to_empty;
    if (percent)
        *percent = int32_t(std::lround(std::clamp(b.percentage, 0.0, 100.0)));
    if (charging)
        *charging = is_charging ? 1 : 0;
    if (on_mains)
        *on_mains = b.on_battery ? 0 : 1;
    if (minutes)
        *minutes = seconds > 0 ? int32_t(seconds / 60) : -1;
    return true;
}

std::optional<Backlight> first_backlight(const std::string& root) {
    QDir dir(QString::fromStdString(root));
    if (!dir.exists())
        return std::nullopt;
    // Firmware interfaces know the panel best, then the platform's, then raw.
    std::optional<Backlight> best;
    int best_rank = 99;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        auto read = [&](const char* file) {
            QFile f(dir.filePath(name + "/" + file));
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
        };
        bool ok_level = false, ok_max = false;
        const long level = read("brightness").toLong(&ok_level);
        const long max = read("max_brightness").toLong(&ok_max);
        if (!ok_level || !ok_max || max <= 0)
            continue;
        const QString type = read("type");
        const int rank = type == "firmware" ? 0 : type == "platform" ? 1 : 2;
        if (rank < best_rank) {
            best_rank = rank;
            best = Backlight{name.toStdString(), level, max};
        }
    }
    return best;
}

}  // namespace tl_internal

extern "C" {

int32_t tl_wifi(int32_t request) {
    auto state = wait_nm();
    if (request < 0 || state.wifi < 0)
        return state.wifi;
    const bool on = request == 1;
    set_property(QDBusConnection::systemBus(), kNm, kNmPath, kNm, "WirelessEnabled", on);
    state = wait_until([&](const tl_internal::DeviceState& s) { return s.wifi == (on ? 1 : 0); });
    return state.wifi;
}

char* tl_wifi_network(char** interface) {
    const auto state = wait_nm();
    if (interface)
        *interface = state.wifi_interface.isEmpty() ? nullptr : dup_string(state.wifi_interface.toUtf8());
    if (state.ssid.isEmpty())
        return nullptr;
    return dup_string(state.ssid.toUtf8());
}

int32_t tl_bluetooth_allowed(void) {
    return wait_bluez().adapter.isEmpty() ? -1 : 1;
}

int32_t tl_bluetooth(int32_t request) {
    auto state = wait_bluez();
    if (request < 0 || state.adapter.isEmpty())
        return state.bluetooth_powered;
    const bool on = request != 0;
    set_property(QDBusConnection::systemBus(), kBluez, state.adapter, "org.bluez.Adapter1", "Powered", on);
    state = wait_until([&](const tl_internal::DeviceState& s) { return s.bluetooth_powered == (on ? 1 : 0); });
    return state.bluetooth_powered;
}

char* tl_bluetooth_inputs(void) {
    return dup_lines(tl_internal::bluetooth_input_names(wait_bluez().bluetooth_devices));
}

char* tl_bluetooth_devices(void) {
    return dup_lines(tl_internal::bluetooth_device_lines(wait_bluez().bluetooth_devices));
}

char* tl_bluetooth_paired(void) {
    return dup_lines(tl_internal::bluetooth_paired_lines(wait_bluez().bluetooth_devices));
}

void tl_bluetooth_connect(const char* address, int32_t connect) {
    if (!address)
        return;
    const QString wanted = QString::fromUtf8(address);
    const auto state = wait_bluez();
    for (const auto& d : state.bluetooth_devices) {
        if (!d.paired || d.address.compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        // The answer comes when the device has (dis)connected; nobody waits for it.
        QDBusConnection::systemBus().send(QDBusMessage::createMethodCall(kBluez, d.path, "org.bluez.Device1",
                                                                         connect == 1 ? "Connect" : "Disconnect"));
        return;
    }
}

int tl_bluetooth_connected(const char* address) {
    if (!address)
        return 0;
    const QString wanted = QString::fromUtf8(address);
    for (const auto& d : wait_bluez().bluetooth_devices)
        if (d.address.compare(wanted, Qt::CaseInsensitive) == 0)
            return d.connected ? 1 : 0;
    return 0;
}

int tl_battery(int32_t* percent, uint8_t* charging, uint8_t* on_mains, int32_t* minutes) {
    const auto state = snapshot([](const tl_internal::DeviceState& s) { return s.upower_read; });
    return tl_internal::battery_facts(state.battery, percent, charging, on_mains, minutes) ? 1 : 0;
}

int tl_keep_awake(int on) {
    auto& k = keep_awake();
    std::lock_guard lock(k.mutex);
    if (!on) {
        if (k.has_cookie && QDBusConnection::sessionBus().isConnected()) {
            auto call = QDBusMessage::createMethodCall(kScreenSaver, screensaver_path(), kScreenSaver, "UnInhibit");
            call << k.cookie;
            QDBusConnection::sessionBus().send(call);
        }
        if (k.inhibitor >= 0)
            ::close(k.inhibitor);  // logind drops the inhibitor with its last descriptor
        k.has_cookie = false;
        k.inhibitor = -1;
        return 0;
    }
    if (k.held())
        return 1;
    if (session_has(kScreenSaver)) {
        auto call = QDBusMessage::createMethodCall(kScreenSaver, screensaver_path(), kScreenSaver, "Inhibit");
        call << QString("Tolvane") << QString("Tolvane: Keep Awake");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kCallMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            k.cookie = reply.arguments().first().toUInt();
            k.has_cookie = true;
        }
    }
    auto system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        auto call = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLogin + ".Manager", "Inhibit");
        call << QString("idle") << QString("Tolvane") << QString("Tolvane: Keep Awake") << QString("block");
        const QDBusMessage reply = system.call(call, QDBus::Block, kCallMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const auto fd = reply.arguments().first().value<QDBusUnixFileDescriptor>();
            if (fd.isValid())
                k.inhibitor = ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        }
    }
    return k.held() ? 1 : 0;
}

int tl_lock_screen(void) {
    auto system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        const QString session = login_session();
        if (!session.isEmpty()) {
            auto call = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLogin + ".Manager", "LockSession");
            call << session;
            // logind takes the request whether or not a locker listens for
            // it: only a locker that shows up counts.
            if (call_ok(system, call) && locker_answers(session_object(session)))
                return 1;
        }
    }
    if (session_has(kScreenSaver) &&
        call_ok(QDBusConnection::sessionBus(),
                QDBusMessage::createMethodCall(kScreenSaver, screensaver_path(), kScreenSaver, "Lock")))
        return 1;
    return 0;
}

float tl_brightness(float level) {
    const std::string root = "/sys/class/backlight";
    const auto light = tl_internal::first_backlight(root);
    if (!light)
        return -1;
    if (level < 0 || std::isnan(level))
        return float(light->level) / float(light->max);
    const uint32_t value = uint32_t(std::lround(std::min(level, 1.0f) * float(light->max)));
    const QString session = login_session();
    if (!session.isEmpty()) {
        auto bus = QDBusConnection::systemBus();
        auto get = QDBusMessage::createMethodCall(kLogin, kLoginPath, kLogin + ".Manager", "GetSession");
        get << session;
        const QDBusMessage path = bus.call(get, QDBus::Block, kCallMs);
        if (path.type() == QDBusMessage::ReplyMessage && !path.arguments().isEmpty()) {
            auto call = QDBusMessage::createMethodCall(kLogin, object_path(path.arguments().first()),
                                                       kLogin + ".Session", "SetBrightness");
            call << QString("backlight") << QString::fromStdString(light->name) << value;
            call_ok(bus, call);
        }
    }
    const auto after = tl_internal::first_backlight(root);
    return after ? float(after->level) / float(after->max) : -1;
}

int tl_media_key(uint32_t key_type) {
    switch (key_type) {
        case 16:
            return to_player("PlayPause") ? 1 : 0;
        case 17:
            return to_player("Next") ? 1 : 0;
        case 18:
            return to_player("Previous") ? 1 : 0;
        case 0:
        case 1: {
            const float now = tl_volume(-1);
            if (now < 0)
                return 0;
            tl_volume(std::clamp(now + (key_type == 0 ? 0.0625f : -0.0625f), 0.0f, 1.0f));
            return 1;
        }
        case 7: {
            const int32_t muted = tl_muted(-1);
            if (muted < 0)
                return 0;
            tl_muted(muted ? 0 : 1);
            return 1;
        }
        case 2:
        case 3: {
            const float now = tl_brightness(-1);
            if (now < 0)
                return 0;
            tl_brightness(std::clamp(now + (key_type == 2 ? 0.0625f : -0.0625f), 0.0f, 1.0f));
            return 1;
        }
        default:
            return 0;
    }
}

}  // extern "C"

#include "tl_devices.moc"
