#pragma once
// A text field in another process (tests/support/x_text_field_helper) on the
// test's X server: keys typed into it with xdotool reach another
// application's window, and its text and caret are read from what it reports.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include "support/process.h"
#include "support/x_program.h"

namespace testing_support {

class TextField {
public:
    ~TextField() { stop(process_); }

    // Starts the helper (`program`) titled `title`, with `more` arguments
    // after the title; its window id once it is mapped, empty when it never was.
    QString start(const QString& program, const QString& title, const QStringList& more = {}) {
        die_with_parent(process_);
        // On the X server, whatever platform the test itself runs Qt on.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        process_.setProcessEnvironment(env);
        process_.start(program, QStringList{title} + more);
        if (!process_.waitForStarted(10000))
            return {};
        QString id;
        wait_for([&] { return !(id = visible_window(title)).isEmpty(); });
        return id;
    }
    // The field's text and caret as last reported.
    QString text() {
        read();
        return text_;
    }
    int caret() {
        read();
        return caret_;
    }

private:
    void read() {
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).chopped(1);
            caret_ = line.section('\t', 0, 0).toInt();
            text_ = line.section('\t', 1);
        }
    }

    QProcess process_;
    QString text_;
    int caret_ = 0;
};

}  // namespace testing_support
