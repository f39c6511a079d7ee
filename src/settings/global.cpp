#include "settings/global.h"

#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QTimer>
#include <cassert>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "kestrin/log.h"
#include "settings/save_queue.h"
#include "settings/store.h"

namespace settings {
namespace {

struct Global {
    std::optional<Settings> value;
    bool notify_queued = false;
    // Shared: an observer that unobserves itself runs to its end, and one
    // that keeps state of its own keeps it from one call to the next.
    std::map<ObserverId, std::shared_ptr<std::function<void()>>> observers;
    ObserverId next_id = 1;
};

Global& global() {
    static Global g;
    return g;
}

SaveQueue& saver() {
    static SaveQueue queue([](const std::string& path, const Settings& snapshot) {
        if (kestrin::Status s = save(path, snapshot); !s)
            kestrin::log_line("couldn't save the settings: " + s.error().text);
    });
    return queue;
}

void run_observers() {
    Global& g = global();
    g.notify_queued = false;
    std::vector<ObserverId> ids;
    ids.reserve(g.observers.size());
    for (const auto& entry : g.observers)
        ids.push_back(entry.first);
    for (ObserverId id : ids) {
        auto it = g.observers.find(id);
        if (it == g.observers.end())
            continue;  // removed by an earlier observer
        const std::shared_ptr<std::function<void()>> observer = it->second;
        (*observer)();
    }
}

}  // namespace

void install(Settings s) {
    global().value = std::move(s);
}

bool installed() {
    return global().value.has_value();
}

const Settings& current() {
    static const Settings defaults;
    const Global& g = global();
    assert(g.value && "settings read before install");
    return g.value ? *g.value : defaults;
}

void update(const std::function<void(Settings&)>& change) {
    Global& g = global();
    assert(g.value && "settings changed before install");
    if (!g.value)
        g.value.emplace();
    if (!g.notify_queued) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            g.notify_queued = true;
            QMetaObject::invokeMethod(app, &run_observers, Qt::QueuedConnection);
        }
    }
    change(*g.value);
    saver().push(file(), *g.value);
}

ObserverId observe(std::function<void()> observer) {
    Global& g = global();
    ObserverId id = g.next_id++;
    g.observers.emplace(id, std::make_shared<std::function<void()>>(std::move(observer)));
    return id;
}

void unobserve(ObserverId id) {
    global().observers.erase(id);
}

void wait_for_saves() {
    saver().wait_idle();
}

namespace {

// Editors write a file in steps: it is read once they have been quiet this long.
constexpr int kSettleMs = 200;

struct Follower {
    QFileSystemWatcher* watcher = nullptr;
    QTimer* settle = nullptr;
    std::function<void(const std::string&)> unreadable;
    ObserverId observer = 0;
};

Follower& follower() {
    static Follower f;
    return f;
}

// Watches the settings file's folder (an editor or a save may replace the
// file) and the file; the folder may only appear with the first save.
void watch_folder() {
    Follower& f = follower();
    const QString folder = QString::fromStdString(data_dir().empty() ? std::string(".") : data_dir());
    const QString path = QString::fromStdString(file());
    if (!f.watcher->directories().contains(folder))
        f.watcher->addPath(folder);
    if (!f.watcher->files().contains(path))
        f.watcher->addPath(path);
}

void look_at_file() {
    Follower& f = follower();
    watch_folder();
    std::optional<kestrin::Result<Settings>> changed = changed_elsewhere();
    if (!changed)
        return;
    if (!*changed) {
        kestrin::log_line("settings.json was changed and couldn't be read: " + changed->error().text);
        if (f.unreadable)
            f.unreadable("settings.json was changed and can't be read (" + changed->error().text +
                         "). The settings in use stay; the changed file is kept as settings.json.bad at the "
                         "next change.");
        return;
    }
    Global& g = global();
    if (!g.notify_queued) {
        g.notify_queued = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), &run_observers, Qt::QueuedConnection);
    }
    g.value = std::move(**changed);
}

}  // namespace

void follow_file(std::function<void(const std::string& note)> unreadable) {
    Follower& f = follower();
    if (!f.watcher) {
        f.watcher = new QFileSystemWatcher(QCoreApplication::instance());
        f.settle = new QTimer(f.watcher);
        f.settle->setSingleShot(true);
        f.settle->setInterval(kSettleMs);
        QObject::connect(f.settle, &QTimer::timeout, f.watcher, &look_at_file);
        QObject::connect(f.watcher, &QFileSystemWatcher::directoryChanged, f.settle, qOverload<>(&QTimer::start));
        QObject::connect(f.watcher, &QFileSystemWatcher::fileChanged, f.settle, qOverload<>(&QTimer::start));
        // The folder appears with the first save.
        f.observer = observe(watch_folder);
    }
    f.unreadable = std::move(unreadable);
    if (!f.watcher->files().isEmpty())
        f.watcher->removePaths(f.watcher->files());
    if (!f.watcher->directories().isEmpty())
        f.watcher->removePaths(f.watcher->directories());
    watch_folder();
}

}  // namespace settings
