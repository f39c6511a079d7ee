#include "native/tl_audio.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "native/device_state.h"

namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 100ms;
// A change the user asked for: the server's answer and its change event can
// come late from a busy server.
constexpr auto kChangeWait = 2s;
constexpr auto kRetry = 2s;  // a lost server is looked for again this often

struct Sink {
    uint32_t index = 0;
    std::string name;
    std::string description;
    std::string kind;
    pa_cvolume volume{};
    bool muted = false;
};

// One refresh in flight: the server's default and the sinks as they arrive.
struct Reading {
    std::string default_sink;
    std::vector<Sink> sinks;
};

// The outcome of one request to the server, shared with its callback.
struct Answer {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool success = false;
};

class Pulse {
public:
    // Answers the copy; connects first when needed and waits (briefly) for
    // it, then up to `limit` for `ready`.
    template <typename Ready>
    bool wait(Ready ready, std::chrono::milliseconds limit = kWait) {
        connect_if_needed();
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kWait, [&] { return read_ || failed_; });
        changed_.wait_for(lock, limit, [&] { return failed_ || ready(); });  // no server: nothing to wait for
        return read_ && !failed_;
    }

    std::mutex mutex_;  // guards everything below it
    std::condition_variable changed_;
    bool read_ = false;
    bool failed_ = false;
    std::string default_sink_;
    std::vector<Sink> sinks_;

    // Runs `start` (which issues one operation with `answer_done` as its
    // callback) under the loop's lock and waits for the server's answer.
    // Only changes are requested, so a busy server gets kChangeWait.
    template <typename Start>
    bool request(Start start) {
        auto answer = std::make_shared<Answer>();
        {
            std::lock_guard lock(loop_mutex_);
            if (!loop_ || !context_ || pa_context_get_state(context_) != PA_CONTEXT_READY)
                return false;
            pa_threaded_mainloop_lock(loop_);
            pa_operation* op = start(context_, &Pulse::answer_done, new std::shared_ptr<Answer>(answer));
            if (op)
                pa_operation_unref(op);
            pa_threaded_mainloop_unlock(loop_);
            if (!op)
                return false;
        }
        std::unique_lock lock(answer->mutex);
        answer->done.wait_for(lock, kChangeWait, [&] { return answer->finished; });
        return answer->finished && answer->success;
    }

    static void answer_done(pa_context*, int success, void* data) {
        auto* held = static_cast<std::shared_ptr<Answer>*>(data);
        {
            std::lock_guard lock((*held)->mutex);
            (*held)->finished = true;
            (*held)->success = success != 0;
        }
        (*held)->done.notify_all();
        delete held;
    }

private:
    void connect_if_needed() {
        std::lock_guard lock(loop_mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (context_) {
            const auto state = pa_context_get_state(context_);
            if (state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED)
                return;
            if (now - failed_at_.load() < kRetry)
                return;
            pa_threaded_mainloop_lock(loop_);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
            pa_threaded_mainloop_unlock(loop_);
        }
        if (!loop_) {
            loop_ = pa_threaded_mainloop_new();
            if (!loop_ || pa_threaded_mainloop_start(loop_) < 0) {
                mark_failed();
                return;
            }
        }
        pa_threaded_mainloop_lock(loop_);
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Tolvane");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "org.tolvane.Tolvane");
        context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Tolvane", props);
        pa_proplist_free(props);
        if (context_) {
            {
                std::lock_guard state(mutex_);
                failed_ = false;
            }
            pa_context_set_state_callback(context_, &Pulse::state_changed, this);
            pa_context_set_subscribe_callback(context_, &Pulse::event, this);
            if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
                mark_failed();
        } else {
            mark_failed();
        }
        pa_threaded_mainloop_unlock(loop_);
    }

    void mark_failed() {
        failed_at_ = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(mutex_);
            failed_ = true;
            sinks_.clear();
            default_sink_.clear();
        }
        changed_.notify_all();
    }

    // Loop thread from here on.
    static void state_changed(pa_context* c, void* data) {
        auto* self = static_cast<Pulse*>(data);
        switch (pa_context_get_state(c)) {
            case PA_CONTEXT_READY: {
                auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
                if (pa_operation* op = pa_context_subscribe(c, mask, nullptr, nullptr))
                    pa_operation_unref(op);
                self->refresh(c);
                break;
            }
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                self->mark_failed();
                break;
            default:
                break;
        }
    }

    static void event(pa_context* c, pa_subscription_event_type_t, uint32_t, void* data) {
        static_cast<Pulse*>(data)->refresh(c);
    }

    struct Pending {
        Pulse* self;
        std::shared_ptr<Reading> reading;
    };

    void refresh(pa_context* c) {
        auto reading = std::make_shared<Reading>();
        if (pa_operation* op = pa_context_get_server_info(c, &Pulse::server_info, new Pending{this, reading}))
            pa_operation_unref(op);
        if (pa_operation* op = pa_context_get_sink_info_list(c, &Pulse::sink_info, new Pending{this, reading}))
            pa_operation_unref(op);
    }

    static void server_info(pa_context*, const pa_server_info* info, void* data) {
        auto* pending = static_cast<Pending*>(data);
        if (info && info->default_sink_name)
            pending->reading->default_sink = info->default_sink_name;
        delete pending;
    }

    static void sink_info(pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* pending = static_cast<Pending*>(data);
        if (eol == 0 && info) {
            Sink sink;
            sink.index = info->index;
            sink.name = info->name ? info->name : "";
            sink.description = info->description ? info->description : "";
            auto prop = [&](const char* key) {
                const char* v = pa_proplist_gets(info->proplist, key);
                return std::string(v ? v : "");
            };
            sink.kind = tl_internal::audio_kind(
                prop(PA_PROP_DEVICE_BUS), prop(PA_PROP_DEVICE_API), info->driver ? info->driver : "",
                info->active_port && info->active_port->name ? info->active_port->name : "");
            sink.volume = info->volume;
            sink.muted = info->mute != 0;
            pending->reading->sinks.push_back(std::move(sink));
            return;
        }
        // The list is complete (or failed): it becomes the copy.
        Pulse* self = pending->self;
        {
            std::lock_guard lock(self->mutex_);
            if (eol > 0) {
                self->sinks_ = std::move(pending->reading->sinks);
                self->default_sink_ = pending->reading->default_sink;
            }
            self->read_ = true;
        }
        self->changed_.notify_all();
        delete pending;
    }

    std::mutex loop_mutex_;  // guards loop_ and context_ against each other's callers
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::atomic<std::chrono::steady_clock::time_point> failed_at_{};
};

Pulse& pulse() {
    // Kept for the process's life: its loop thread may still deliver at exit.
    static Pulse* p = new Pulse;
    return *p;
}

char* dup_string(const std::string& s) {
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (out)
        std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

// The default sink in the copy (mutex held); null when none.
const Sink* default_sink(Pulse& p) {
    for (const auto& s : p.sinks_)
        if (s.name == p.default_sink_)
            return &s;
    return nullptr;
}

float level_of(const pa_cvolume& v) {
    return float(pa_cvolume_avg(&v)) / float(PA_VOLUME_NORM);
}

}  // namespace

namespace tl_internal {

std::string audio_kind(const std::string& bus, const std::string& api, const std::string& driver,
                       const std::string& active_port) {
    if (driver.find("raop") != std::string::npos)
        return "airplay";
    if (bus == "bluetooth" || api == "bluez")
        return "bluetooth";
    if (active_port.find("hdmi") != std::string::npos || active_port.find("displayport") != std::string::npos)
        return "display";
    if (bus == "usb")
        return "usb";
    if (bus == "pci" || bus == "platform" || bus == "isa")
        return "builtin";
    return "other";
}

}  // namespace tl_internal

extern "C" {

char* tl_audio_outputs(void) {
    auto& p = pulse();
    p.wait([] { return true; });
    std::lock_guard lock(p.mutex_);
    std::string out;
    for (const auto& s : p.sinks_) {
        std::string name = s.description.empty() ? s.name : s.description;
        if (name.empty())
            continue;
        std::replace(name.begin(), name.end(), '\t', ' ');
        std::replace(name.begin(), name.end(), '\n', ' ');
        if (!out.empty())
            out += '\n';
        out += std::to_string(s.index) + '\t' + name + '\t' + s.kind + '\t' + (s.name == p.default_sink_ ? "1" : "0");
    }
    return dup_string(out);
}

int tl_set_audio_output(uint32_t id) {
    auto& p = pulse();
    if (!p.wait([] { return true; }))
        return 0;
    std::string name;
    {
        std::lock_guard lock(p.mutex_);
        for (const auto& s : p.sinks_)
            if (s.index == id)
                name = s.name;
    }
    if (name.empty())
        return 0;
    const bool ok = p.request([&](pa_context* c, pa_context_success_cb_t done, void* data) {
        return pa_context_set_default_sink(c, name.c_str(), done, data);
    });
    if (ok)
        p.wait([&] { return p.default_sink_ == name; }, kChangeWait);
    return ok ? 1 : 0;
}

float tl_volume(float level) {
    auto& p = pulse();
    if (!p.wait([] { return true; }))
        return -1;
    std::string name;
    pa_cvolume volume{};
    {
        std::lock_guard lock(p.mutex_);
        const Sink* sink = default_sink(p);
        if (!sink)
            return -1;
        if (level < 0 || std::isnan(level))
            return level_of(sink->volume);
        name = sink->name;
        volume = sink->volume;
    }
    const auto wanted = pa_volume_t(std::lround(std::min(level, 1.0f) * float(PA_VOLUME_NORM)));
    pa_cvolume_set(&volume, volume.channels, wanted);
    const bool ok = p.request([&](pa_context* c, pa_context_success_cb_t done, void* data) {
        return pa_context_set_sink_volume_by_name(c, name.c_str(), &volume, done, data);
    });
    if (ok)
        p.wait(
            [&] {
                const Sink* sink = default_sink(p);
                return sink && pa_cvolume_avg(&sink->volume) == wanted;
            },
            kChangeWait);
    std::lock_guard lock(p.mutex_);
    const Sink* sink = default_sink(p);
    return sink ? level_of(sink->volume) : -1;
}

int32_t tl_muted(int32_t request) {
    auto& p = pulse();
    if (!p.wait([] { return true; }))
        return -1;
    std::string name;
    {
        std::lock_guard lock(p.mutex_);
        const Sink* sink = default_sink(p);
        if (!sink)
            return -1;
        if (request < 0)
            return sink->muted ? 1 : 0;
        name = sink->name;
    }
    const bool mute = request != 0;
    const bool ok = p.request([&](pa_context* c, pa_context_success_cb_t done, void* data) {
        return pa_context_set_sink_mute_by_name(c, name.c_str(), mute ? 1 : 0, done, data);
    });
    if (ok)
        p.wait(
            [&] {
                const Sink* sink = default_sink(p);
                return sink && sink->muted == mute;
            },
            kChangeWait);
    std::lock_guard lock(p.mutex_);
    const Sink* sink = default_sink(p);
    return sink ? (sink->muted ? 1 : 0) : -1;
}

}  // extern "C"
