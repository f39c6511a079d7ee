// Definitions from a dictionary server over the DICT protocol (RFC 2229).

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "native/tl_language.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kTimeLimit = std::chrono::seconds(3);
constexpr size_t kMaxText = 512;

struct Server {
    std::string host = "localhost";
    std::string port = "2628";
};

// The first "server NAME [{ port N ... }]" of a dict client configuration.
std::optional<Server> server_in(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Comments run from '#' to the end of the line.
    std::string cleaned;
    bool comment = false;
    for (char c : text) {
        if (c == '#')
            comment = true;
        else if (c == '\n')
            comment = false;
        if (!comment)
            cleaned += (c == '{' || c == '}' || c == ';') ? ' ' : c;
    }
    std::istringstream words(cleaned);
    std::vector<std::string> tokens;
    for (std::string w; words >> w;)
        tokens.push_back(w);
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i] != "server")
            continue;
        Server s;
        s.host = tokens[i + 1];
        for (size_t k = i + 2; k + 1 < tokens.size() && tokens[k] != "server"; ++k)
            if (tokens[k] == "port")
                s.port = tokens[k + 1];
        return s;
    }
    return std::nullopt;
}

Server configured_server() {
    if (const char* home = std::getenv("HOME"); home && *home)
        if (auto s = server_in(std::string(home) + "/.dictrc"))
            return *s;
    if (auto s = server_in("/etc/dictd/dict.conf"))
        return *s;
    return {};
}

int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A connected socket, or -1.
int connect_to(const Server& server, Clock::time_point deadline) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(server.host.c_str(), server.port.c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t len = sizeof error;
            if (errno != EINPROGRESS || ::poll(&p, 1, remaining_ms(deadline)) != 1 ||
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Reads the server's lines within the deadline.
class Lines {
public:
    Lines(int fd, Clock::time_point deadline) : fd_(fd), deadline_(deadline) {}
    std::optional<std::string> next() {
        for (;;) {
            const auto end = buffer_.find("\r\n");
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 2);
                return line;
            }
            if (buffer_.size() > (1 << 20))
                return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, remaining_ms(deadline_)) != 1)
                return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0)
                return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    Clock::time_point deadline_;
    std::string buffer_;
};

bool send_all(int fd, const std::string& text, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < text.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, remaining_ms(deadline)) != 1)
            return false;
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

int status_of(const std::string& line) {
    return line.size() >= 3 ? std::atoi(line.substr(0, 3).c_str()) : 0;
}

// The text as one quoted protocol word; none for text the protocol can't carry.
std::optional<std::string> quoted(const char* text) {
    const std::string t = text;
    if (t.empty() || t.size() > kMaxText)
        return std::nullopt;
    std::string out = "\"";
    for (unsigned char c : t) {
        if (c < 0x20 || c == 0x7f)
            return std::nullopt;
        if (c == '"' || c == '\\')
            out += '\\';
        out += static_cast<char>(c);
    }
    return out + "\"";
}

std::optional<std::string> define(const std::string& word) {
    const auto deadline = Clock::now() + kTimeLimit;
    const int fd = connect_to(configured_server(), deadline);
    if (fd < 0)
        return std::nullopt;
    Lines lines(fd, deadline);
    std::optional<std::string> result;
    auto banner = lines.next();
    // "!": the definitions of the first database that has the word.
    if (banner && status_of(*banner) == 220 && send_all(fd, "DEFINE ! " + word + "\r\n", deadline)) {
        auto line = lines.next();
        if (line && status_of(*line) == 150) {
            std::string out;
            bool complete = false;
            while ((line = lines.next())) {
                const int status = status_of(*line);
                if (status == 250) {
                    complete = true;
                    break;
                }
                if (status != 151)
                    break;
                std::string body;
                bool ended = false;
                while ((line = lines.next())) {
                    if (*line == ".") {
                        ended = true;
                        break;
                    }
                    // A leading dot is doubled on the wire.
                    body += (line->rfind("..", 0) == 0 ? line->substr(1) : *line) + "\n";
                }
                if (!ended)
                    break;
                while (!body.empty() && (body.back() == '\n' || body.back() == ' '))
                    body.pop_back();
                if (!body.empty())
                    out += (out.empty() ? "" : "\n\n") + body;
            }
            if (complete && !out.empty())
                result = out;
        }
        send_all(fd, "QUIT\r\n", deadline);
    }
    ::close(fd);
    return result;
}

}  // namespace

extern "C" {

char* tl_define(const char* text) {
    if (!text)
        return nullptr;
    const auto word = quoted(text);
    if (!word)
        return nullptr;
    const auto definition = define(*word);
    if (!definition)
        return nullptr;
    char* out = static_cast<char*>(std::malloc(definition->size() + 1));
    std::memcpy(out, definition->c_str(), definition->size() + 1);
    return out;
}

}  // extern "C"
