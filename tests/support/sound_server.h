#pragma once
// A private sound server for one test process, started in its own folder.
//
//   testing_support::SoundServer sound;
//   if (sound.start()) ... sound.streams().size() ...

#include <stdlib.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

#include "support/wait_for.h"

namespace testing_support {

// A private sound server (PulseAudio with a null sink) that counts the
// streams played to it, as the desktop's sound server would receive them.
class SoundServer {
public:
    ~SoundServer() {
        for (QProcess* p : {&events_, &daemon_})
            if (p->state() != QProcess::NotRunning)
                p->kill(), p->waitForFinished(5000);
    }
    // Starts the server and points this process's sound output at it.
    bool start() {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("pactl").isEmpty())
            return false;
        const QString server = "unix:" + dir_.filePath("native");
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir_.path());
        env.insert("XDG_RUNTIME_DIR", dir_.path());
        daemon_.setProcessEnvironment(env);
        daemon_.start("pulseaudio",
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L", "module-null-sink",
                       "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + dir_.filePath("native")});
        if (!daemon_.waitForStarted(10000) || !wait_for([&] {
                QProcess info;
                info.start("pactl", {"-s", server, "info"});
                wait_for([&] { return info.state() == QProcess::NotRunning; }, 10000);
                return info.exitCode() == 0 && info.exitStatus() == QProcess::NormalExit;
            }))
            return false;
        events_.start("pactl", {"-s", server, "subscribe"});
        if (!events_.waitForStarted(10000))
            return false;
        ::setenv("PULSE_SERVER", server.toUtf8().constData(), 1);
        return true;
    }
    // The times (ms since start()) at which new streams were seen.
    std::vector<qint64> streams() {
        for (const QByteArray& line : events_.readAllStandardOutput().split('\n'))
            if (line.contains("'new' on sink-input"))
                seen_.push_back(clock_.elapsed());
        return seen_;
    }
    void restart_clock() { clock_.start(); }

private:
    QTemporaryDir dir_;
    QProcess daemon_, events_;
    QElapsedTimer clock_;
    std::vector<qint64> seen_;
};

}  // namespace testing_support
