#pragma once
// Child processes of a test: tied to the test's life, and stopped politely
// before they are killed.

#include <signal.h>
#include <sys/prctl.h>

#include <QProcess>

namespace testing_support {

// A child that ends with the test process, however that ends.
inline void die_with_parent(QProcess& p) {
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Asks the child to quit, and kills it when it doesn't.
inline void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(10000);
    }
}

}  // namespace testing_support
