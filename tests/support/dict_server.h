#pragma once
// A private dictionary server (dictd with the installed WordNet) on a free
// loopback port, named in $HOME/.dictrc so the platform's dictionary finds
// it. Stopped with the object. Tests skip when dictd or WordNet is missing.

#include <netinet/in.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <unistd.h>

#include <QProcess>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/wait_for.h"

namespace testing_support {

class DictServer {
public:
    static bool available() {
        return std::filesystem::exists("/usr/sbin/dictd") && std::filesystem::exists("/usr/share/dictd/wn.index");
    }

    // Starts the server; false when it does not answer.
    bool start() {
        // dictd reads its configuration after giving up root: a folder of its own that anyone may read.
        char folder[] = "/tmp/tolvane-dictd-XXXXXX";
        if (!::mkdtemp(folder))
            return false;
        dir_ = folder;
        std::filesystem::permissions(dir_, std::filesystem::perms(0755));
        port_ = free_port();
        const std::string conf = dir_ + "/dictd.conf";
        std::ofstream(conf) << "global { listen_to 127.0.0.1 port " << port_ << " pid_file " << dir_
                            << "/dictd.pid }\n"
                            << "database wn { data /usr/share/dictd/wn.dict.dz index /usr/share/dictd/wn.index }\n";
        std::filesystem::permissions(conf, std::filesystem::perms(0644));
        process_.start("/usr/sbin/dictd", {"-c", QString::fromStdString(conf), "-d", "nodetach"});
        if (!process_.waitForStarted(kPatienceMs))
            return false;
        const char* home = std::getenv("HOME");
        if (!home)
            return false;
        std::ofstream(std::string(home) + "/.dictrc") << "server 127.0.0.1 { port " << port_ << " }\n";
        return wait_for([this] { return listening(); });
    }

    ~DictServer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kPatienceMs);
        }
        if (const char* home = std::getenv("HOME"))
            std::filesystem::remove(std::string(home) + "/.dictrc");
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }

private:
    static int free_port() {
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
    bool listening() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port_));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }

    std::string dir_;
    QProcess process_;
    int port_ = 0;
};

}  // namespace testing_support
