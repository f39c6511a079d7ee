// Definitions from a dictionary server: a private dictd on a loopback port
// serving the installed WordNet database, named in ~/.dictrc as the dict
// client would read it.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "native/tl_language.h"
#include "support/wait_for.h"

namespace {

const char* const kIndex = "/usr/share/dictd/wn.index";
const char* const kData = "/usr/share/dictd/wn.dict.dz";

std::optional<std::string> define(const std::string& text) {
    char* s = tl_define(text.c_str());
    if (!s)
        return std::nullopt;
    std::string out = s;
    std::free(s);
    return out;
}

// A loopback port nobody listens on at the moment.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool answers(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

void point_dict_client_at(int port) {
    std::ofstream(std::string(std::getenv("HOME")) + "/.dictrc")
        << "# a private server\nserver 127.0.0.1 { port " << port << " }\n";
}

class Define : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("dictd", {"/usr/sbin", "/usr/bin"}).isEmpty() ||
            !std::filesystem::exists(kIndex) || !std::filesystem::exists(kData))
            GTEST_SKIP() << "needs dictd and dict-wn";
        ASSERT_TRUE(dir_.isValid());
        // dictd reads its configuration as its own user when started as root.
        std::filesystem::permissions(dir_.path().toStdString(),
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
        const QString conf = dir_.filePath("dictd.conf");
        std::ofstream(conf.toStdString())
            << "global {\nlisten_to 127.0.0.1\n}\n"
            << "database wn {\n data \"" << kData << "\"\n index \"" << kIndex << "\"\n}\n";
        port_ = free_port();
        server_.start(QStandardPaths::findExecutable("dictd", {"/usr/sbin", "/usr/bin"}),
                      {"-d", "nodetach", "-c", conf, "-p", QString::number(port_), "--listen-to", "127.0.0.1",
                       "--pid-file", "/dev/null"});
        ASSERT_TRUE(server_.waitForStarted(10000));
        ASSERT_TRUE(testing_support::wait_for([&] { return answers(port_); })) << "dictd didn't start";
        point_dict_client_at(port_);
    }
    void TearDown() override {
        std::filesystem::remove(std::string(std::getenv("HOME")) + "/.dictrc");
        if (server_.state() != QProcess::NotRunning)
            server_.terminate(), server_.waitForFinished(10000);
    }

    QTemporaryDir dir_;
    QProcess server_;
    int port_ = 0;
};

TEST_F(Define, WholeTextFromTheInstalledDictionary) {
    struct Case {
        const char* text;
        const char* starts;    // the headword line
        const char* contains;  // a piece of the definition
    };
    for (const Case& c : {Case{"dog", "dog\n", "domestic dog"}, Case{"Dog", "dog\n", "Canis familiaris"},
                          Case{"hot dog", "hot dog\n", "frankfurter"}}) {
        const auto d = define(c.text);
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(d->rfind(c.starts, 0), 0u) << *d;
        EXPECT_NE(d->find(c.contains), std::string::npos) << *d;
        EXPECT_EQ(d->find('\r'), std::string::npos) << "line ends are the protocol's";
        EXPECT_NE(d->back(), '\n');
    }
}

TEST_F(Define, NothingForUnknownOrUnsafeText) {
    // Unknown words, and texts that would break out of the one request line:
    // a line break would smuggle in a second command.
    for (const char* text : {"zzqqxv", "", "dog\r\nSHOW DB", "dog\nQUIT", "\"dog", "dog\\", "dog\t"})
        EXPECT_FALSE(define(text)) << text;
    EXPECT_FALSE(define(std::string(600, 'a')));
    // The server is still fine afterwards.
    EXPECT_TRUE(define("cat"));
}

TEST_F(Define, NothingWithoutAServer) {
    server_.terminate();
    server_.waitForFinished(10000);
    ASSERT_TRUE(testing_support::wait_for([&] { return !answers(port_); }));
    EXPECT_FALSE(define("dog"));
}

}  // namespace
