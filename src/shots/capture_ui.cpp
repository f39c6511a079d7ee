#include "shots/capture_ui.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "hotkeys/hotkeys.h"
#include "macos/sound.h"
#include "native/media/tl_media.h"
#include "native/screen_grab.h"
#include "native/tl_pasteboard.h"
#include "native/tl_permissions.h"
#include "native/tl_pickers.h"
#include "native/tl_status.h"
#include "native/tl_x11.h"
#include "settings/global.h"
#include "shots/cards.h"
#include "shots/files.h"
#include "shots/keys.h"
#include "shots/pin_ui.h"
#include "shots/preview_ui.h"
#include "shots/record.h"
#include "shots/recording_bar_ui.h"
#include "shots/window_pick_ui.h"
#include "status_item/status_item.h"

namespace shots {

namespace {

constexpr int kWatchMs = 400;

std::atomic<bool> busy{false};

std::function<void(Action, const fs::path&)>& captured_hook() {
    static std::function<void(Action, const fs::path&)> fn;
    return fn;
}
std::function<void(const std::optional<fs::path>&)>& finished_hook() {
    static std::function<void(const std::optional<fs::path>&)> fn;
    return fn;
}

settings::Shots current_shots() {
    return settings::installed() ? settings::current().shots : settings::Shots{};
}

// Runs fn on the main thread.
void on_main(std::function<void()> fn) {
    QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
}

bool allowed() {
    if (tl_capture_allowed())
        return true;
    tl_capture_request();
    preview::note("Screen Recording is off",
                  "Turn Tolvane on in System Settings > Privacy & Security > Screen & System Audio Recording.");
    return false;
}

// What the area picker answered: the area, or that the user asked for a
// window instead; neither when cancelled.
struct Picked {
    std::optional<QRect> area;
    bool window = false;
};

// One waiting picker of each kind. A newer pick answers the waiting one with
// nothing; the platform layer then cancels its overlay with one more call,
// which is skipped.
struct AreaSlot {
    std::mutex mutex;
    std::function<void(Picked)> waiter;
    int skip = 0;
} area_slot;
struct ColorSlot {
    std::mutex mutex;
    std::function<void(std::optional<std::string>)> waiter;
    int skip = 0;
} color_slot;

void on_area(double x, double y, double width, double height) {
    std::function<void(Picked)> waiter;
    {
        std::lock_guard lock(area_slot.mutex);
        if (area_slot.skip > 0) {
            --area_slot.skip;
            return;
        }
        waiter = std::exchange(area_slot.waiter, nullptr);
    }
    if (!waiter)
        return;
    if (width > 0 && height > 0)
        waiter(Picked{QRectF(x, y, width, height).toAlignedRect()});
    else
        waiter(Picked{std::nullopt, width < 0 && height < 0});
}

void on_color(const char* color) {
    std::function<void(std::optional<std::string>)> waiter;
    {
        std::lock_guard lock(color_slot.mutex);
        if (color_slot.skip > 0) {
            --color_slot.skip;
            return;
        }
        waiter = std::exchange(color_slot.waiter, nullptr);
    }
    if (waiter)
        waiter(color ? std::optional<std::string>(color) : std::nullopt);
}

// The picker's line before the drag: what the dragged area is for.
const char* area_hint(Action action) {
    switch (action) {
        case Action::Text:
            return "Drag out the text to copy, or use the arrow keys \u00b7 Esc to cancel";
        case Action::ScanQrCode:
            return "Drag out the area with the QR code, or use the arrow keys \u00b7 Esc to cancel";
        case Action::RecordArea:
        case Action::RecordScreen:
            return "Drag out the area to record, or use the arrow keys \u00b7 Esc to cancel";
        default:
            return "Drag out the area to capture, or use the arrow keys \u00b7 Esc to cancel";
    }
}

// The window picker's line: what the clicked window is for.
QString window_hint(Action action) {
    switch (action) {
        case Action::Text:
            return QStringLiteral("Click a window to copy its text, or Tab and Return \u00b7 Esc to cancel");
        case Action::ScanQrCode:
            return QStringLiteral("Click the window with the QR code, or Tab and Return \u00b7 Esc to cancel");
        case Action::RecordArea:
        case Action::RecordScreen:
            return QStringLiteral("Click a window to record, or Tab and Return \u00b7 Esc to cancel");
        default:
            return QStringLiteral("Click a window to capture, or Tab and Return \u00b7 Esc to cancel");
    }
}

void pick_area(Action action, std::function<void(Picked)> fn) {
    std::function<void(Picked)> earlier;
    {
        std::lock_guard lock(area_slot.mutex);
        earlier = std::exchange(area_slot.waiter, std::move(fn));
        if (earlier)
            ++area_slot.skip;
    }
    if (earlier)
        earlier(Picked{});
    tl_pick_area(&on_area, area_hint(action));
}

void pick_color(std::function<void(std::optional<std::string>)> fn) {
    std::function<void(std::optional<std::string>)> earlier;
    {
        std::lock_guard lock(color_slot.mutex);
        earlier = std::exchange(color_slot.waiter, std::move(fn));
        if (earlier)
            ++color_slot.skip;
    }
    if (earlier)
        earlier(std::nullopt);
    tl_pick_color(&on_color);
}

// The pixel ratio of the screen holding a point (global coordinates).
double ratio_at(QPoint p) {
    QScreen* screen = QGuiApplication::screenAt(p);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

// All screens together, in native pixels.
QRect root_rect() {
    QRect all;
    for (QScreen* s : QGuiApplication::screens()) {
        const double r = s->devicePixelRatio();
        const QRect g = s->geometry();
        all |= QRect(int(g.x() * r), int(g.y() * r), int(g.width() * r), int(g.height() * r));
    }
    return all;
}

QRect to_native(const QRect& logical) {
    const double r = ratio_at(logical.center());
    return QRectF(logical.x() * r, logical.y() * r, logical.width() * r, logical.height() * r).toAlignedRect();
}

// The screen's pixels in a native rectangle, straight from the X server, else
// through Qt. Any thread for the first; the fallback needs the main thread.
QImage grab_native(const QRect& r) {
    if (auto pixels = tl_x11::grab_root(r.x(), r.y(), r.width(), r.height()))
        return QImage(pixels->bytes.data(), pixels->width, pixels->height, pixels->width * 4, QImage::Format_RGB32)
            .copy();
    return {};
}

QImage grab_with_qt(const QRect& logical) {
    QScreen* screen = QGuiApplication::screenAt(logical.center());
    if (!screen)
        return {};
    const QRect g = screen->geometry();
    return screen->grabWindow(0, logical.x() - g.x(), logical.y() - g.y(), logical.width(), logical.height()).toImage();
}

void clear_busy() {
    busy.store(false, std::memory_order_release);
}

// What happens to a capture once its file is written.
void finish(Action action, const fs::path& path, QSize size) {
    if (action == Action::Text || action == Action::ScanQrCode) {
        std::thread([action, path] {
            char* found = action == Action::Text ? tl_recognize_text(path.c_str()) : tl_read_qr(path.c_str());
            std::optional<std::string> text;
            if (found && *found)
                text = found;
            std::free(found);
            on_main([action, path, text] {
                ::unlink(path.c_str());
                if (action == Action::Text) {
                    if (!text) {
                        preview::note("No Text Found", "There's no text in that area to copy.");
                    } else {
                        tl_copy_text(text->c_str());
                        preview::note(copied_lines_title(*text), *text);
                    }
                } else if (!text) {
                    preview::note("No QR Code Found", "There's no QR code (or barcode) in that area.");
                } else {
                    tl_copy_text(text->c_str());
                    const CodeNotice notice = code_notice(*text);
                    preview::note(notice.title, *text, std::nullopt,
                                  notice.link ? std::optional<std::string>(*text) : std::nullopt);
                }
                if (captured_hook())
                    captured_hook()(action, path);
            });
        }).detach();
        return;
    }
    // Read now: a change made during the selection counts.
    const settings::Shots s = current_shots();
    if (s.copy)
        preview::actions().copy_image(path);
    if (s.save) {
        auto saved = shots::save(path, shots::folder(s));
        if (auto* err = std::get_if<std::string>(&saved))
            std::fprintf(stderr, "couldn't save the screenshot: %s\n", err->c_str());
    }
    if (s.preview)
        preview::open(preview::Shot{path}, thumb_height(size.width(), size.height(), 160));
    if (captured_hook())
        captured_hook()(action, path);
}

// The pixel ratio of the screen holding a rectangle of native pixels.
double ratio_of_native(const QRect& native) {
    for (QScreen* s : QGuiApplication::screens()) {
        const double r = s->devicePixelRatio();
        const QRect g = s->geometry();
        if (QRect(int(g.x() * r), int(g.y() * r), int(g.width() * r), int(g.height() * r)).contains(native.center()))
            return r;
    }
    return 1.0;
}

// Encodes and writes the image off the main thread, then finishes. On a
// scaled screen the file records its scale as its resolution (72 dots per
// inch per unit of scale), so the editor and pins show it at the size it had
// on screen.
void write_capture(Action action, QImage image, fs::path dir, std::string stem, double scale) {
    if (image.isNull()) {
        clear_busy();
        return;
    }
    if (scale > 0 && std::abs(scale - 1.0) > 1e-3) {
        const int dpm = int(std::lround(72.0 * scale / 0.0254));
        image.setDotsPerMeterX(dpm);
        image.setDotsPerMeterY(dpm);
    }
    std::thread([action, image = std::move(image), dir = std::move(dir), stem = std::move(stem)] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const bool encoded = image.save(&buffer, "PNG");
        std::optional<fs::path> path;
        if (encoded) {
            auto written = write_new_png(dir, stem, std::string_view(bytes.constData(), std::size_t(bytes.size())));
            if (auto* p = std::get_if<fs::path>(&written))
                path = *p;
        }
        const QSize size = image.size();
        on_main([action, path, size] {
            clear_busy();
            if (path)
                finish(action, *path, size);
        });
    }).detach();
}

// The window the user clicks in `frozen`, the whole X screen `root` as it
// was, lands as the action's capture.
void window_capture(Action action, QImage frozen, QRect root, fs::path dir, std::string stem) {
    if (frozen.isNull()) {
        clear_busy();
        return;
    }
    pick_window(frozen, root, window_hint(action), [action, frozen, root, dir, stem](std::optional<QRect> frame) {
        const QRect native = frame ? frame->intersected(root) : QRect();
        if (native.isEmpty()) {
            clear_busy();
            return;
        }
        write_capture(action, frozen.copy(native.translated(-root.topLeft())), dir, stem, ratio_of_native(native));
    });
}

void image_capture(Action action) {
    if (!allowed())
        return;
    if (busy.exchange(true, std::memory_order_acq_rel))
        return;
    const settings::Shots s = current_shots();
    const fs::path dir = capture_dir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string stem = capture_stem(local);
    if (s.sound)
        macos::play_sound("Shutter", 1);

    if (action == Action::Screen) {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect logical = screen ? screen->geometry() : QRect();
        const QRect native = to_native(logical).intersected(root_rect());
        if (native.isEmpty()) {
            clear_busy();
            return;
        }
        QImage image = grab_native(native);
        if (image.isNull())
            image = grab_with_qt(logical);
        write_capture(action, std::move(image), dir, stem, ratio_of_native(native));
        return;
    }

    if (action == Action::Window) {
        // The windows as they are now; the one clicked is cut out.
        const QRect root = root_rect();
        window_capture(action, grab_native(root), root, dir, stem);
        return;
    }

    // Area, Text, QR: the screens as they are now, cut to the picked area, so
    // the picker's overlay is never in the picture.
    const QRect root = root_rect();
    QImage frozen = grab_native(root);
    pick_area(action, [action, frozen = std::move(frozen), root, dir, stem](Picked picked) {
        if (picked.window)
            return window_capture(action, frozen, root, dir, stem);
        const std::optional<QRect>& area = picked.area;
        if (!area) {
            clear_busy();
            return;
        }
        const QRect native = to_native(*area).intersected(root);
        QImage image;
        if (!native.isEmpty())
            image = frozen.isNull() ? grab_with_qt(*area) : frozen.copy(native.translated(-root.topLeft()));
        write_capture(action, std::move(image), dir, stem, ratio_of_native(native));
    });
}

void color_capture() {
    pick_color([](std::optional<std::string> color) {
        if (!color)
            return;
        tl_copy_text(color->c_str());
        preview::note("Copied " + *color, "The color under the pointer.", swatch_of(*color));
    });
}

// The recording watch: polls the recorder until its process ended, then
// converts the movie in the background and shows the result.
QPointer<QTimer>& watch_timer() {
    static QPointer<QTimer> timer;
    return timer;
}

// `ran`: how long the recorder ran, for a video whose length can't be read.
void converted(std::optional<record::Converted> out, std::uint64_t ran) {
    if (!out) {
        preview::note("Nothing Was Recorded", "");
    } else {
        double height = 135;
        if (out->thumbnail) {
            std::int32_t w = 0, h = 0;
            double scale = 1;
            if (tl_image_info(out->thumbnail->c_str(), &w, &h, &scale))
                height = thumb_height(w, h, 135);
        }
        preview::open(preview::Video{out->video, out->thumbnail, out->seconds.value_or(ran)}, height);
    }
    if (finished_hook())
        finished_hook()(out ? std::optional<fs::path>(out->video) : std::nullopt);
}

// Ends the watch at once: a recording started before the timer's deferred
// deletion must get a watch of its own.
void drop_watch() {
    if (QTimer* timer = watch_timer()) {
        timer->stop();
        timer->deleteLater();
        watch_timer() = nullptr;
    }
}

void watch_tick() {
    auto& r = record::recorder();
    auto ended = r.poll();
    if (!ended) {
        if (!r.running())
            drop_watch();
        return;
    }
    drop_watch();
    status_item::refresh();
    recording_bar::hide();
    const auto spent = record::Clock::now() - ended->started;
    const std::uint64_t seconds =
        spent.count() < 0 ? 0 : std::uint64_t(std::chrono::duration_cast<std::chrono::seconds>(spent).count());
    const fs::path dest = shots::folder(current_shots());
    std::thread([going = std::move(*ended), dest, seconds] {
        auto out = record::convert(going.path, dest, going.started_at, record::thumbnail_dir());
        on_main([out = std::move(out), seconds] { converted(out, seconds); });
    }).detach();
}

void start_watch() {
    if (watch_timer())
        return;
    auto* timer = new QTimer(qApp);
    timer->setInterval(kWatchMs);
    QObject::connect(timer, &QTimer::timeout, timer, watch_tick);
    watch_timer() = timer;
    timer->start();
}

}  // namespace

void capture(Action action) {
    switch (action) {
        case Action::RecordScreen:
        case Action::RecordArea:
            if (record::elapsed()) {
                record::stop();
            } else if (action == Action::RecordScreen) {
                record::start(std::nullopt);
            } else {
                // The screens as they are now, should the user ask for a window.
                const QRect root = root_rect();
                pick_area(Action::RecordArea, [frozen = grab_native(root), root](Picked picked) {
                    if (picked.window && !frozen.isNull()) {
                        pick_window(frozen, root, window_hint(Action::RecordArea), [](std::optional<QRect> frame) {
                            const QRect native = frame ? frame->intersected(root_rect()) : QRect();
                            if (native.isEmpty())
                                return;
                            const double r = ratio_of_native(native);
                            record::start(
                                record::Rect{native.x() / r, native.y() / r, native.width() / r, native.height() / r});
                        });
                        return;
                    }
                    if (const auto& area = picked.area)
                        record::start(record::Rect{double(area->x()), double(area->y()), double(area->width()),
                                                   double(area->height())});
                });
            }
            return;
        case Action::PickColor:
            color_capture();
            return;
        default:
            image_capture(action);
    }
}

bool capturing() {
    return busy.load(std::memory_order_acquire);
}

void on_captured(std::function<void(Action, const fs::path&)> fn) {
    captured_hook() = std::move(fn);
}

void edit_last() {
    if (auto newest = last(capture_dir())) {
        if (preview::actions().edit)
            preview::actions().edit(*newest);
        return;
    }
    preview::note("No Screenshots Yet", "Take one first: an area, a window, or the screen.");
}

namespace record {

void start(std::optional<Rect> area) {
    if (!allowed())
        return;
    const settings::Shots s = current_shots();
    auto dir = private_dir();
    if (!dir) {
        preview::note("Couldn't Record", "There's no private folder for the recording.");
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const fs::path path = *dir / temp_movie_name(local);
    QRect logical;
    if (area) {
        logical = QRectF(area->x, area->y, area->width, area->height).toAlignedRect();
    } else {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            logical = screen->geometry();
    }
    const QRect native = to_native(logical).intersected(root_rect());
    if (native.isEmpty()) {
        preview::note("Couldn't Record", "There's no screen to record.");
        return;
    }
    const std::string display = qEnvironmentVariable("DISPLAY", ":0").toStdString();
    const auto args = ffmpeg_args(
        display, Area{double(native.x()), double(native.y()), double(native.width()), double(native.height())},
        s.record_audio, path);
    if (auto err = recorder().start(args, path, local)) {
        preview::note("Couldn't Record", *err);
        return;
    }
    status_item::refresh();
    // Without a tray nothing else shows that the screen is being recorded.
    if (!tl_status_item_shown())
        recording_bar::show(logical);
    start_watch();
}

void stop() {
    // ffmpeg handles SIGINT by finishing its movie only once it has set up
    // (its first progress report); an earlier interrupt ends it with nothing
    // kept or a movie nothing reads. So a stop before then waits while ffmpeg
    // runs: on a busy machine it can take many seconds to set up.
    constexpr auto kPatience = std::chrono::seconds(60);
    constexpr int kRetryMs = 100;
    static std::optional<Clock::time_point> waiting_since;
    static bool retry_due = false;
    if (retry_due)
        return;  // a stop is already waiting for the movie
    if (recorder().movie() && !recorder().set_up()) {
        if (!waiting_since)
            waiting_since = Clock::now();
        if (Clock::now() - *waiting_since < kPatience) {
            retry_due = true;
            QTimer::singleShot(kRetryMs, qApp, [] {
                retry_due = false;
                stop();
            });
            return;
        }
    }
    waiting_since.reset();
    recorder().stop();
}

std::optional<std::uint64_t> elapsed() {
    return recorder().elapsed();
}

void finish_now() {
    auto& r = recorder();
    if (!r.running())
        return;
    // An interrupt before ffmpeg has set up spoils the movie: a moment for it.
    const auto setting_up = Clock::now() + std::chrono::seconds(10);
    while (r.movie() && !r.set_up() && Clock::now() < setting_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    r.stop();
    // ffmpeg writes its trailer within moments of SIGINT; past the limit the
    // movie stays where it is.
    constexpr auto kLimit = std::chrono::seconds(10);
    const auto until = Clock::now() + kLimit;
    std::optional<Going> ended;
    while (!(ended = r.poll()) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!ended)
        return;
    convert(ended->path, shots::folder(current_shots()), ended->started_at, thumbnail_dir());
}

void on_finished(std::function<void(const std::optional<fs::path>&)> fn) {
    finished_hook() = std::move(fn);
}

}  // namespace record

void install() {
    hotkeys::handlers().capture = [](int value) {
        if (auto action = action_from(value))
            capture(*action);
    };
    hotkeys::handlers().focus_card = [] { preview::focus_newest() || recording_bar::focus() || pin::focus_newest(); };
    status_item::sources().recording = []() -> std::optional<int64_t> {
        if (auto e = record::elapsed())
            return static_cast<int64_t>(*e);
        return std::nullopt;
    };
    status_item::actions().stop_recording = [] { record::stop(); };
    // Quitting while recording keeps the recording.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { record::finish_now(); });
    static Registered registered;
    register_keys(registered, current_shots());
    if (settings::installed())
        settings::observe([] { register_keys(registered, current_shots()); });
}

}  // namespace shots
