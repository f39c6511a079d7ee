// A text field of another application for typing tests: one window titled
// after the first argument holding a line edit, which writes a line
// "CARET\tTEXT" to standard output whenever its text or caret changes, until
// killed.
#include <QApplication>
#include <QLineEdit>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLineEdit field;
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
