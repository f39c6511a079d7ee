// Sending files nearby through KDE Connect: the device list it prints, its
// argument vectors seen by a stand-in kdeconnect-cli on PATH, and the tab's
// AirDrop page and sending with an injected sender.
#include "finder/places/sending.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <cstdlib>
#include <mutex>

#include "finder/finder.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder::sending {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

TEST(KdeConnect, ReadsReachableDevices) {
    const struct {
        const char* output;
        std::vector<Device> devices;
    } cases[] = {
        {"a1b2_c3 Pixel 7\nd4-e5 Tablet\n", {{"a1b2_c3", "Pixel 7"}, {"d4-e5", "Tablet"}}},
        {"lonely\n", {{"lonely", "lonely"}}},
        {"", {}},
        {"0 devices found\n", {{"0", "devices found"}}},
        {"; rm -rf x\n$(id) name\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_devices(c.output), c.devices) << c.output;
}

TEST(KdeConnect, SharesEachFileAsOneArgument) {
    TempDir dir;
    const std::string log = dir / "calls.log";
    const std::string tool = dir.write("bin/kdeconnect-cli",
                                       "#!/bin/sh\n"
                                       "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                           log +
                                           "'; done\n"
                                           "echo -- >> '" +
                                           log +
                                           "'\n"
                                           "[ \"$1\" = --list-available ] && echo 'abc_1 My Phone'\n"
                                           "exit 0\n");
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    testing_support::EnvGuard env;
    env.set("PATH", (dir / "bin") + ":" + std::getenv("PATH"));
    set_sender(kde_connect());
    const std::string odd = "/tmp/a b; $(touch x) \xC3\xBC.txt";
    EXPECT_TRUE(send({odd}));
    EXPECT_FALSE(send({"relative.txt"})) << "only absolute paths are handed over";
    FILE* f = std::fopen(log.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[4096];
    const std::string calls(buf, std::fread(buf, 1, sizeof buf, f));
    std::fclose(f);
    EXPECT_EQ(calls, "--list-available\n--id-name-only\n--\n--device\nabc_1\n--share\n" + odd +
                         "\n--\n--list-available\n--id-name-only\n--\n");
}

TEST(KdeConnect, NothingIsSentWithoutTheTool) {
    TempDir dir;
    testing_support::EnvGuard env;
    env.set("PATH", dir.mkdir("empty-bin"));
    set_sender(kde_connect());
    EXPECT_TRUE(sender().devices().empty());
    EXPECT_FALSE(send({"/tmp/a.txt"}));
}

class AirDropPage : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "settings");
        settings::install(settings::Settings{});
        tab_ = std::make_unique<Finder>(dir_.mkdir("home"), std::nullopt, nullptr);
        ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));
    }
    void TearDown() override {
        tab_.reset();
        set_sender(kde_connect());
        settings::wait_for_saves();
        QCoreApplication::processEvents();
    }
    testing_support::EnvGuard env_;
    TempDir dir_;
    std::unique_ptr<Finder> tab_;
};

TEST_F(AirDropPage, SendsToTheReachableDevice) {
    std::mutex m;
    std::vector<std::pair<std::string, std::string>> shared;
    set_sender({[] {
                    return std::vector<Device>{{"abc", "Phone"}, {"def", "Tablet"}};
                },
                [&](const Device& d, const std::string& path) {
                    std::lock_guard g(m);
                    shared.emplace_back(d.id, path);
                    return true;
                }});
    tab_->go_virtual({places::VirtualKind::AirDrop, ""});
    ASSERT_TRUE(wait_for([&] { return tab_->airdrop_device == "Phone"; }));
    tab_->send_airdrop({"/x/a.txt", "/x/b"});
    ASSERT_TRUE(wait_for([&] {
        std::lock_guard g(m);
        return shared.size() == 2;
    }));
    EXPECT_EQ(shared, (std::vector<std::pair<std::string, std::string>>{{"abc", "/x/a.txt"}, {"abc", "/x/b"}}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(tab_->notice);
}

TEST_F(AirDropPage, WithoutADeviceSendingSaysItIsNotAvailable) {
    set_sender({[] { return std::vector<Device>{}; }, [](const Device&, const std::string&) { return true; }});
    tab_->go_virtual({places::VirtualKind::AirDrop, ""});
    tab_->send_airdrop({"/x/a.txt"});
    ASSERT_TRUE(wait_for([&] { return tab_->notice.has_value(); }));
    EXPECT_EQ(tab_->notice, "AirDrop isn\u2019t available. Check that Wi\u2011Fi and Bluetooth are on.");
    EXPECT_FALSE(tab_->airdrop_device);
}

}  // namespace
}  // namespace finder::sending
