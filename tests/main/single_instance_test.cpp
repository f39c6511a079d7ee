// Runs on a private session bus (dbus-run-session): this process claims the
// application id like a first launch; the real program, started as a second
// launch, must hand its folder over and exit.
#include "main/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>

#include "main/urls.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

using testing_support::wait_for;

class SingleInstance : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service = new startup::AppService([](std::vector<std::string> batch) { batches.push_back(batch); },
                                          [] { ++activations; });
        claim = startup::claim_or_forward(QDBusConnection::sessionBus(), service, {});
    }

    // Starts the program as a second launch and waits for it to end.
    static int launch(const QStringList& args) {
        QProcess second;
        second.setProgram(TOLVANE_BINARY);
        second.setArguments(args);
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start();
        if (!second.waitForStarted(10000))
            return -1;
        // Its call blocks until this process answers: keep the event loop running.
        if (!wait_for([&] { return second.state() == QProcess::NotRunning; }))
            return -2;
        return second.exitCode();
    }

    static inline startup::AppService* service = nullptr;
    static inline startup::ClaimResult claim;
    static inline std::vector<std::vector<std::string>> batches;
    static inline int activations = 0;
};

TEST_F(SingleInstance, SecondLaunchHandsItsFolderOverAndExits) {
    ASSERT_EQ(claim.instance, startup::Instance::First) << claim.error;
    testing_support::TempDir dir;
    const std::string folder = dir.mkdir("a folder %x");
    batches.clear();
    EXPECT_EQ(launch({QString::fromStdString(folder)}), 0);
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].size(), 1u);
    EXPECT_EQ(startup::file_url_path(batches[0][0]), folder);
}

TEST_F(SingleInstance, SecondLaunchWithoutFolderActivatesAndUrlsPassAsTheyAre) {
    ASSERT_EQ(claim.instance, startup::Instance::First) << claim.error;
    const int before = activations;
    EXPECT_EQ(launch({}), 0);
    EXPECT_EQ(activations, before + 1);
    batches.clear();
    EXPECT_EQ(launch({"-psn_0_1", "file:///tmp/x%20y"}), 0);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0], std::vector<std::string>{"file:///tmp/x%20y"});
}

TEST(SingleInstanceAlone, NoBusRunsAlone) {
    auto none = QDBusConnection::connectToBus(QString("unix:path=/nonexistent/bus"), "nowhere");
    startup::AppService stand_in(nullptr, nullptr);
    EXPECT_EQ(startup::claim_or_forward(none, &stand_in, {}).instance, startup::Instance::Alone);
}

}  // namespace
