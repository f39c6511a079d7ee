// Another application for the drag-and-drop tests on a real X server.
//
//   dnd_peer source TITLE FILE...  a window that starts a drag of the files
//                                  (text/uri-list, copy or move) when pressed
//   dnd_peer target TITLE OUT      a window that takes any drop offering
//                                  text/uri-list and writes the list to OUT
//
// Each window fills 300 × 300 px at the top-left corner of the screen;
// the target prints "ready" once it is shown.
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class Source : public QWidget {
public:
    explicit Source(QStringList files) : files_(std::move(files)) {}

protected:
    void mousePressEvent(QMouseEvent*) override {
        QByteArray list;
        for (const QString& f : files_)
            list += "file://" + f.toUtf8().toPercentEncoding("/") + "\r\n";
        auto* mime = new QMimeData;
        mime->setData("text/uri-list", list);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        std::printf("dropped %d\n", static_cast<int>(done));
        std::fflush(stdout);
    }

private:
    QStringList files_;
};

class Target : public QWidget {
public:
    explicit Target(QString out) : out_(std::move(out)) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasFormat("text/uri-list"))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        QFile file(out_ + ".part");
        if (file.open(QIODevice::WriteOnly)) {
            file.write(event->mimeData()->data("text/uri-list"));
            file.close();
            QFile::rename(out_ + ".part", out_);
        }
        event->acceptProposedAction();
    }

private:
    QString out_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || (args[1] != "source" && args[1] != "target")) {
        std::fprintf(stderr, "usage: dnd_peer source TITLE FILE... | target TITLE OUT\n");
        return 2;
    }
    std::unique_ptr<QWidget> window;
    if (args[1] == "source")
        window = std::make_unique<Source>(args.mid(3));
    else
        window = std::make_unique<Target>(args[3]);
    window->setWindowTitle(args[2]);
    window->setGeometry(0, 0, 300, 300);
    window->show();
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
