// The Network place: addresses built from what services resolved to (names
// and hosts from the network are outside input), one entry per computer,
// the place listed through a tab from an injected source, the reason shown
// when nothing can be browsed, and opening a server through the mounter.
#include "finder/places/network.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>

#include "finder/finder.h"
#include "finder/places/gvfs.h"
#include "finder/places/virtual_listing.h"
#include "settings/global.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace finder::places {
namespace {

using testing_support::TempDir;
using testing_support::wait_for;

TEST(NetworkAddress, ComesFromTheResolvedHostAndRefusesUnsafeInput) {
    struct Case {
        const char* why;
        Service service;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {"name with a space; host as resolved",
         {"Studio Mac", "_smb._tcp", "studio-mac.local", 445},
         "smb://studio-mac.local/"},
        {"host's final dot dropped", {"nas", "_smb._tcp", "nas.local.", 445}, "smb://nas.local/"},
        {"port kept when not the scheme's own", {"nas", "_sftp-ssh._tcp", "nas.local", 2222}, "sftp://nas.local:2222/"},
        {"ftp", {"nas", "_ftp._tcp", "nas.local", 21}, "ftp://nas.local/"},
        {"webdav", {"nas", "_webdav._tcp", "nas.local", 80}, "dav://nas.local/"},
        {"webdav over TLS", {"nas", "_webdavs._tcp", "nas.local", 8443}, "davs://nas.local:8443/"},
        {"a name with URL characters can't steer the address",
         {"evil@other.host:1", "_smb._tcp", "box.local", 445},
         "smb://box.local/"},
        {"a host beyond ASCII is percent-encoded",
         {"Büro", "_smb._tcp", "b\xC3\xBCro.local", 445},
         "smb://b%C3%BCro.local/"},
        {"a name with a slash is refused", {"a/b", "_smb._tcp", "ab.local", 445}, std::nullopt},
        {"a name with a control character is refused", {"bell\x07", "_smb._tcp", "bell.local", 445}, std::nullopt},
        {"a name with a line break is refused", {"two\nlines", "_smb._tcp", "two.local", 445}, std::nullopt},
        {"a name that isn't UTF-8 is refused", {"caf\xE9", "_smb._tcp", "cafe.local", 445}, std::nullopt},
        {"\"..\" is refused", {"..", "_smb._tcp", "up.local", 445}, std::nullopt},
        {"a host with credentials is refused", {"nas", "_smb._tcp", "user@evil.example", 445}, std::nullopt},
        {"a host with a port or path is refused", {"nas", "_smb._tcp", "evil.example:99/x", 445}, std::nullopt},
        {"an empty host is refused", {"nas", "_smb._tcp", "", 445}, std::nullopt},
        {"a type that isn't browsed", {"nas", "_afpovertcp._tcp", "nas.local", 548}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(service_address(c.service), c.address);
    }
}

TEST(NetworkEntries, OneSortedEntryPerComputerPreferringFileSharing) {
    const std::vector<Service> seen = {
        {"beta", "_sftp-ssh._tcp", "beta.local", 22},
        {"Alpha", "_webdav._tcp", "alpha.local", 80},
        {"alpha", "_ftp._tcp", "little-alpha.local", 21},
        {"Alpha", "_smb._tcp", "alpha.local", 445},    // SMB ranks before WebDAV
        {"beta", "_sftp-ssh._tcp", "beta.local", 22},  // again, on another interface
        {"bad/name", "_smb._tcp", "bad.local", 445},
    };
    const auto entries = network_entries(seen);
    ASSERT_EQ(entries.size(), 3u);
    const struct {
        const char* name;
        const char* server;
    } expected[] = {
        {"Alpha", "smb://alpha.local/"}, {"alpha", "ftp://little-alpha.local/"}, {"beta", "sftp://beta.local/"}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entries[i].name.str(), expected[i].name);
        EXPECT_EQ(entries[i].path, std::string("/Network/") + expected[i].name);
        EXPECT_TRUE(entries[i].is_dir);
        ASSERT_TRUE(entries[i].server);
        EXPECT_EQ(entries[i].server->str(), expected[i].server);
    }
}

TEST(GvfsInfo, LocalPathOfTheMount) {
    const struct {
        const char* output;
        std::optional<std::string> path;
    } cases[] = {
        {"display name: share on nas\nname: share\nuri: smb://nas.local/share/\n"
         "local path: /run/user/1000/gvfs/smb-share:server=nas.local,share=share\nunix mount: gvfsd-fuse\n",
         "/run/user/1000/gvfs/smb-share:server=nas.local,share=share"},
        {"display name: nas\nuri: smb://nas.local/\n", std::nullopt},
        {"  local path: /indented\n", std::nullopt},
        {"local path: relative\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gvfs::local_path_in(c.output), c.path) << c.output;
}

class NetworkPlace : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TOLVANE_SETTINGS", dir_ / "settings");
        settings::install(settings::Settings{});
        home_ = dir_.mkdir("home");
        tab_ = std::make_unique<Finder>(home_, std::nullopt, nullptr);
        ASSERT_TRUE(wait_for([&] { return tab_->listed.has_value(); }));
    }
    void TearDown() override {
        tab_.reset();
        set_network_source(avahi_source());
        gvfs::set_mounter(nullptr);
        settings::wait_for_saves();
        QCoreApplication::processEvents();
    }
    bool landed() const { return tab_->timing.rfind("found in ", 0) == 0; }

    testing_support::EnvGuard env_;
    TempDir dir_;
    std::string home_;
    std::unique_ptr<Finder> tab_;
};

TEST_F(NetworkPlace, ListsTheServicesOfTheSource) {
    std::atomic<int> browses{0};
    std::atomic<long long> asked_ms{0};
    set_network_source({[] { return std::string(); },
                        [&](std::chrono::milliseconds time, const std::function<bool()>& stopped) {
                            ++browses;
                            asked_ms = time.count();
                            EXPECT_TRUE(stopped);
                            return std::vector<Service>{{"Studio Mac", "_smb._tcp", "studio.local", 445},
                                                        {"Backup", "_sftp-ssh._tcp", "backup.local", 22}};
                        }});
    tab_->go_virtual({VirtualKind::Network, ""});
    ASSERT_TRUE(wait_for([&] { return landed(); }));
    EXPECT_EQ(browses.load(), 1);
    EXPECT_EQ(asked_ms.load(), kBrowseTime.count());
    ASSERT_EQ(tab_->items.size(), 2u);
    EXPECT_EQ(tab_->items[0].name.str(), "Backup");
    EXPECT_EQ(tab_->items[1].server->str(), "smb://studio.local/");
    EXPECT_FALSE(tab_->listing_note);
}

TEST_F(NetworkPlace, SaysWhyNothingCanBeFound) {
    std::atomic<int> browses{0};
    const std::string why = "The Avahi service isn\u2019t running, so computers on the network can\u2019t be found.";
    set_network_source({[why] { return why; },
                        [&](std::chrono::milliseconds, const std::function<bool()>&) {
                            ++browses;
                            return std::vector<Service>{{"nas", "_smb._tcp", "nas.local", 445}};
                        }});
    tab_->go_virtual({VirtualKind::Network, ""});
    ASSERT_TRUE(wait_for([&] { return landed(); }));
    EXPECT_EQ(browses.load(), 0) << "nothing is browsed without the service";
    EXPECT_TRUE(tab_->items.empty());
    EXPECT_EQ(tab_->listing_note, empty_message(VirtualKind::Network) + "\n" + why);
}

TEST_F(NetworkPlace, OpeningAServerMountsItAndShowsItsFolder) {
    const std::string mounted = dir_.mkdir("gvfs/smb-share:server=studio.local,share=media");
    std::vector<std::string> asked;
    gvfs::set_mounter([&](const std::string& url, gvfs::Done done) {
        asked.push_back(url);
        if (url.find("studio") != std::string::npos)
            done(gvfs::Mounted{mounted, std::nullopt});
        else
            done(gvfs::Mounted{std::nullopt, "Connection refused"});
    });
    set_network_source({[] { return std::string(); },
                        [](std::chrono::milliseconds, const std::function<bool()>&) {
                            return std::vector<Service>{{"Studio", "_smb._tcp", "studio.local", 445},
                                                        {"Closed", "_ftp._tcp", "closed.local", 2121}};
                        }});
    tab_->go_virtual({VirtualKind::Network, ""});
    ASSERT_TRUE(wait_for([&] { return tab_->items.size() == 2; }));
    tab_->open_entries({tab_->items[0]});  // "Closed"
    EXPECT_EQ(tab_->notice, "\u201cClosed\u201d couldn't be connected to: Connection refused");
    tab_->open_entries({tab_->items[1]});
    EXPECT_EQ(asked, (std::vector<std::string>{"ftp://closed.local:2121/", "smb://studio.local/"}));
    ASSERT_TRUE(wait_for([&] { return tab_->listed == mounted; }));
    EXPECT_FALSE(tab_->place);
}

}  // namespace
}  // namespace finder::places
