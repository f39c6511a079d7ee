#include "ui/executor.h"

#include <QThreadPool>

namespace ui {

namespace {
QThreadPool* background_pool = nullptr;
}  // namespace

bool on_main_thread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void on_main(std::function<void()> fn) {
    // Work that finishes while the application shuts down has nobody to tell.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void background(std::function<void()> fn) {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName("background");
        background_pool = p;
        // Jobs still running when the application goes away would post to it
        // after it is gone: they are given a few seconds to end first.
        qAddPostRoutine([] { background_done(5000); });
        return p;
    }();
    pool->start(std::move(fn));
}

bool background_done(int timeout_ms) {
    return !background_pool || background_pool->waitForDone(timeout_ms);
}

}  // namespace ui
