// A text field of another application for typing tests: one window titled
// after the first argument holding a line edit, which writes a line
// "CARET\tTEXT" to standard output whenever its text or caret changes, until
// killed. With "--terminal" after the title it pastes as terminal emulators
// do: on Ctrl+Shift+V, while Ctrl+V is a key of the program inside and puts
// nothing in. Qt's own arguments ("-name kitty" for the window's class) may
// come too.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstdio>
#include <cstring>

namespace {

class Field : public QLineEdit {
public:
    explicit Field(bool terminal) : terminal_(terminal) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        if (terminal_ && event->key() == Qt::Key_V && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
            paste();
            return;
        }
        if (terminal_ && event->key() == Qt::Key_V && mods == Qt::ControlModifier)
            return;
        QLineEdit::keyPressEvent(event);
    }

private:
    bool terminal_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool terminal = argc > 2 && std::strcmp(argv[2], "--terminal") == 0;
    Field field(terminal);
    field.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("x-text-field-helper"));
    field.resize(400, 40);
    auto report = [&field] {
        std::printf("%d\t%s\n", int(field.cursorPosition()), field.text().toUtf8().constData());
        std::fflush(stdout);
    };
    QObject::connect(&field, &QLineEdit::textChanged, report);
    QObject::connect(&field, &QLineEdit::cursorPositionChanged, report);
    field.show();
    return app.exec();
}
