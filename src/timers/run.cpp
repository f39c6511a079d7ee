#include "timers/run.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <chrono>
#include <thread>

#include "awake/awake.h"
#include "music/music.h"
#include "native/tl_audio.h"
#include "native/tl_devices.h"
#include "native/tl_status.h"
#include "status_item/status_item.h"
#include "timers/timers.h"

namespace timers {
namespace {

status_item::Timer for_status(const Timer& t) {
    return status_item::Timer{t.label,
                              t.id,
                              static_cast<std::int64_t>(t.secs),
                              t.due,
                              static_cast<std::int64_t>(t.every),
                              t.alarm,
                              static_cast<int>(t.at_end)};
}

std::vector<status_item::Timer> for_status(const std::vector<Timer>& list) {
    std::vector<status_item::Timer> out;
    for (const Timer& t : list)
        out.push_back(for_status(t));
    return out;
}

}  // namespace

bool handles(const commands::Run& run) {
    using R = commands::Run;
    return run.as<R::StartTimer>() || run.as<R::SetAlarm>() || run.as<R::StartBreaks>() || run.as<R::CancelTimer>() ||
           run.as<R::SleepTimer>() || run.as<R::Stopwatch>() || run.as<R::KeepAwake>() || run.as<R::StopKeepAwake>();
}

std::optional<Said> carry_out(const commands::Run& run) {
    using R = commands::Run;
    if (const auto* t = run.as<R::StartTimer>()) {
        if (t->secs >= 1 && t->secs <= 86400)
            start(t->secs, t->label);
    } else if (const auto* a = run.as<R::SetAlarm>()) {
        set_alarm(a->due, a->label);
    } else if (const auto* b = run.as<R::StartBreaks>()) {
        if (b->every > 0)
            start_breaks(b->every, b->label);
    } else if (const auto* c = run.as<R::CancelTimer>()) {
        cancel(c->id);
    } else if (const auto* s = run.as<R::SleepTimer>()) {
        if ((s->at_end == 1 || s->at_end == 2) && s->secs > 0)
            start_sleep(static_cast<AtEnd>(s->at_end), s->secs);
    } else if (const auto* w = run.as<R::Stopwatch>()) {
        if (w->action <= 3)
            stopwatch_do(static_cast<StopwatchAction>(w->action));
    } else if (const auto* k = run.as<R::KeepAwake>()) {
        awake::start(k->kind, k->value);
    } else if (run.as<R::StopKeepAwake>()) {
        awake::stop(std::nullopt);
    }
    return std::nullopt;
}

bool suspend() {
    auto call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                               "org.freedesktop.login1.Manager", "Suspend");
    call << true;
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool pause_players() {
    bool playing = false;
    for (const std::string& bus : music::bus_names()) {
        const auto reading = music::read(bus);
        if (!reading || reading->status != "Playing")
            continue;
        playing = true;
        auto call = QDBusMessage::createMethodCall(QString::fromStdString(bus), "/org/mpris/MediaPlayer2",
                                                   "org.mpris.MediaPlayer2.Player", "Pause");
        QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    }
    return playing;
}

void install(std::function<void(const std::string& title, const std::string& detail)> notice) {
    auto& th = hooks();
    th.notice = notice;
    th.refresh = [] { status_item::refresh(); };
    th.icon_shown = [] { return tl_status_item_shown() != 0; };
    auto& ah = awake::hooks();
    ah.notice = notice;
    ah.refresh = [] { status_item::refresh(); };
    ah.hold = [](bool on) { return tl_keep_awake(on ? 1 : 0) == 1; };

    auto& s = status_item::sources();
    s.timers = [] { return for_status(list()); };
    s.take_due = [](std::int64_t now) { return for_status(take_due(now)); };
    s.stopwatch = []() -> std::optional<std::int64_t> {
        auto r = stopwatch();
        if (!r)
            return std::nullopt;
        return std::chrono::duration_cast<std::chrono::seconds>(r->elapsed).count();
    };
    s.awake = [] {
        status_item::Awake a;
        if (auto st = awake::state()) {
            a.kind = st->kind == awake::Stopped ? status_item::Awake::UntilStopped
                     : st->kind == awake::Time  ? status_item::Awake::UntilTime
                                                : status_item::Awake::UntilDownloads;
            a.until = static_cast<std::int64_t>(st->value);
            a.till_words = awake::till(st->kind, st->value);
        }
        return a;
    };
    s.downloading = [] { return awake::downloading(); };
    s.icon_shown = [] { return tl_status_item_shown() != 0; };

    auto& a = status_item::actions();
    a.notice = notice;
    a.cancel_timer = [](std::uint64_t id) { cancel(id); };
    a.stop_awake = [](const std::optional<std::string>& reason) { awake::stop(reason); };
    a.stop_stopwatch = [] { stopwatch_do(StopwatchAction::Stop); };
    // The endings wait on the buses; nothing waits for them.
    a.sleep = [] { std::thread([] { suspend(); }).detach(); };
    a.pause_music = [] {
        std::thread([] {
            if (!pause_players())
                tl_muted(1);
        }).detach();
    };
}

}  // namespace timers
