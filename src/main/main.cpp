#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tolvane");
    QMainWindow window;
    window.setWindowTitle("Tolvane");
    window.setCentralWidget(new QLabel("Tolvane"));
    window.resize(1100, 700);
    window.show();
    return app.exec();
}
