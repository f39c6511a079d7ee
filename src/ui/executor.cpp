#include "ui/executor.h"

#include <QThreadPool>

namespace ui {

bool on_main_thread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void on_main(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void background(std::function<void()> fn) {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName("background");
        return p;
    }();
    pool->start(std::move(fn));
}

}  // namespace ui
