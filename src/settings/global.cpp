#include "settings/global.h"

#include <QCoreApplication>
#include <QMetaObject>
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

}  // namespace settings
