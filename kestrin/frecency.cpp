#include "kestrin/frecency.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "kestrin/fs.h"
#include "kestrin/log.h"

namespace kestrin::frecency {
namespace {

uint32_t real_unix_now() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec < 0 ? 0 : static_cast<uint32_t>(ts.tv_sec);
}

uint32_t elapsed(uint32_t now, uint32_t last) { return now > last ? now - last : 0; }

float decayed(const std::pair<float, uint32_t>& e, uint32_t now) { return e.first * decay(elapsed(now, e.second)); }

// Length of the valid UTF-8 sequence at s[i], 0 when invalid.
size_t utf8_len(std::string_view s, size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return 1;
    size_t n;
    uint32_t cp;
    if ((b & 0xE0) == 0xC0) {
        n = 2;
        cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3;
        cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

void put_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::optional<uint32_t> hex4(std::string_view s, size_t i) {
    if (i + 4 > s.size()) return std::nullopt;
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
        char c = s[i + k];
        v <<= 4;
        if (c >= '0' && c <= '9') {
            v |= static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            v |= static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            v |= static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return v;
}

std::optional<double> parse_number(std::string_view s) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

uint32_t to_u32(double v) {
    if (std::isnan(v) || v <= 0) return 0;
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

}  // namespace

float decay(uint32_t t) { return std::exp2(-static_cast<float>(t) / static_cast<float>(kHalfLife)); }

std::optional<std::string> json_quote(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        size_t n = utf8_len(text, i);
        if (n == 0) return std::nullopt;
        char c = text[i];
        if (n == 1) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default:
                    if (static_cast<unsigned char>(c) < 0x20) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                        out += buf;
                    } else {
                        out.push_back(c);
                    }
            }
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    out.push_back('"');
    return out;
}

std::optional<std::pair<std::string, size_t>> json_unquote(std::string_view s) {
    if (s.empty() || s[0] != '"') return std::nullopt;
    std::string out;
    size_t i = 1;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == '"') return std::make_pair(std::move(out), i + 1);
        if (c < 0x20) return std::nullopt;
        if (c != '\\') {
            size_t n = utf8_len(s, i);
            if (n == 0) return std::nullopt;
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        if (i + 1 >= s.size()) return std::nullopt;
        char e = s[i + 1];
        i += 2;
        switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                auto hi = hex4(s, i);
                if (!hi) return std::nullopt;
                i += 4;
                uint32_t cp = *hi;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return std::nullopt;
                    auto lo = hex4(s, i + 2);
                    if (!lo || *lo < 0xDC00 || *lo > 0xDFFF) return std::nullopt;
                    i += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return std::nullopt;
                }
                put_utf8(out, cp);
                break;
            }
            default: return std::nullopt;
        }
    }
    return std::nullopt;
}

absl::flat_hash_map<std::string, std::pair<float, uint32_t>> Frecency::parse(std::string_view text) {
    absl::flat_hash_map<std::string, std::pair<float, uint32_t>> map;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        size_t t1 = line.find('\t');
        if (t1 == std::string_view::npos) continue;
        size_t t2 = line.find('\t', t1 + 1);
        if (t2 == std::string_view::npos) continue;
        std::string_view f3 = line.substr(t2 + 1);
        std::string path;
        if (!f3.empty() && f3[0] == '"') {
            auto q = json_unquote(f3);
            if (!q) continue;
            std::string_view rest = f3.substr(q->second);
            if (rest.find_first_not_of(" \t\r\n") != std::string_view::npos) continue;
            path = std::move(q->first);
        } else {
            path = std::string(f3);
        }
        auto score = parse_number(line.substr(0, t1));
        auto last = parse_number(line.substr(t1 + 1, t2 - t1 - 1));
        if (!score || !last) continue;
        map[std::move(path)] = {static_cast<float>(*score), to_u32(*last)};
    }
    return map;
}

std::optional<std::string> Frecency::format_line(std::string_view path, float score, uint32_t last_use) {
    char head[64];
    std::snprintf(head, sizeof head, "%.3f\t%u\t", static_cast<double>(score), last_use);
    std::string line = head;
    if (path.find('\n') != std::string_view::npos || (!path.empty() && path[0] == '"')) {
        auto q = json_quote(path);
        if (!q) return std::nullopt;
        line += *q;
    } else {
        line.append(path);
    }
    line.push_back('\n');
    return line;
}

std::shared_ptr<Frecency> Frecency::load(std::string path, Options options) {
    std::shared_ptr<Frecency> f(new Frecency(std::move(path), options));
    auto text = fs::read_file(f->path_);
    if (text) {
        f->map_ = parse(*text);
    } else if (const int err = text.error().sys_errno; err != ENOENT && err != ENOTDIR) {
        // There but unreadable (no permission, an I/O error): never saved
        // over, so the next start can still read it.
        f->unreadable_ = true;
        log_line("frecency: " + f->path_ + " couldn't be read, uses aren't saved: " + text.error().text);
    }
    return f;
}

uint32_t Frecency::unix_now() const { return options_.unix_now ? options_.unix_now() : real_unix_now(); }

float Frecency::open(std::string_view path, uint32_t now) {
    float result;
    {
        std::lock_guard lock(mutex_);
        auto [it, added] = map_.try_emplace(std::string(path), 0.0f, now);
        auto& e = it->second;
        if (e.first > 0 && elapsed(now, e.second) < kRepeatWindow) return e.first;
        e.first = decayed(e, now) + 1.0f;
        e.second = now;
        result = e.first;
        if (map_.size() > kCap) {
            std::vector<std::pair<std::string, std::pair<float, uint32_t>>> all(map_.begin(), map_.end());
            map_.clear();
            std::sort(all.begin(), all.end(), [now](const auto& a, const auto& b) {
                float x = decayed(a.second, now), y = decayed(b.second, now);
                // Total order: NaN last.
                if (std::isnan(x) || std::isnan(y)) return !std::isnan(x) && std::isnan(y);
                return x > y;
            });
            all.resize(kKeep);
            for (auto& [p, v] : all) map_.emplace(std::move(p), v);
        }
    }
    save_soon();
    return result;
}

float Frecency::score(std::string_view path, uint32_t now) const {
    std::lock_guard lock(mutex_);
    auto it = map_.find(std::string(path));
    return it == map_.end() ? 0.0f : decayed(it->second, now);
}

size_t Frecency::size() const {
    std::lock_guard lock(mutex_);
    return map_.size();
}

void Frecency::save_soon() {
    if (pending_.exchange(true)) return;
    {
        std::lock_guard lock(savers_mutex_);
        ++savers_;
    }
    try {
        std::thread([self = shared_from_this()] {
            std::this_thread::sleep_for(self->options_.save_delay);
            self->pending_.store(false);
            (void)self->save(self->unix_now());
            std::lock_guard lock(self->savers_mutex_);
            if (--self->savers_ == 0) self->savers_done_.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

void Frecency::wait_saved() {
    std::unique_lock lock(savers_mutex_);
    savers_done_.wait(lock, [&] { return savers_ == 0; });
}

Status Frecency::save(uint32_t now) {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        for (auto it = map_.begin(); it != map_.end();) {
            if (!(decayed(it->second, now) >= kPruneBelow)) {
                map_.erase(it++);
            } else {
                ++it;
            }
        }
        for (const auto& [p, v] : map_) {
            if (auto line = format_line(p, v.first, v.second)) text += *line;
        }
    }
    if (unreadable_)
        return Status(Error(ErrorCode::Io, "frecency: not saved over a file that couldn't be read"));
    std::lock_guard one_writer(save_mutex_);
    auto fail = [&](int err) {
        log_line(std::to_string(now) + " frecency: save failed: " + std::strerror(err));
        return Status(errno_error(err, "frecency: save failed"));
    };
    std::string dir = fs::parent_of(path_);
    if (!dir.empty()) (void)fs::make_dirs(dir, 0700);
    std::string tmpl = path_ + ".new.XXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return fail(errno);
    fs::Fd owned(fd);
    Status w = fs::write_full(fd, text);
    if (!w.ok() || ::fdatasync(fd) != 0) {
        int err = w.ok() ? errno : (w.error().sys_errno ? w.error().sys_errno : EIO);
        ::unlink(tmpl.c_str());
        return fail(err);
    }
    owned.reset();
    if (::rename(tmpl.c_str(), path_.c_str()) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        return fail(err);
    }
    fs::Fd d(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.valid()) ::fsync(d.get());
    return Ok{};
}

}  // namespace kestrin::frecency
