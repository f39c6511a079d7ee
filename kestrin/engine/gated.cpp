#include "kestrin/engine/gated.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "kestrin/engine/engine.h"
#include "kestrin/engine/listing.h"
#include "kestrin/engine/log.h"
#include "kestrin/fs.h"
#include "kestrin/walk.h"

namespace kestrin::engine {
namespace {

// Folders of the home folder that hold keys, passwords, and browser and mail
// profiles: what a careful user would not want read by a background indexer
// that has not been trusted with the whole disk.
constexpr const char* kPrivateFolders[] = {
    ".ssh",                       // SSH keys
    ".gnupg",                     // OpenPGP keys
    ".pki",                       // NSS certificate and key databases
    ".password-store",            // pass
    ".local/share/keyrings",      // GNOME keyring
    ".local/share/kwalletd",      // KDE wallet
    ".mozilla",                   // Firefox profiles
    ".thunderbird",               // Thunderbird mail
    ".config/google-chrome",      // Chrome profiles
    ".config/chromium",           // Chromium profiles
    ".config/BraveSoftware",      // Brave profiles
};
// Removable and external volumes (where another system has /Volumes).
constexpr const char* kMediaFolders[] = {"/media", "/run/media"};

std::string trim_home(std::string_view home) {
    std::string h(home);
    while (!h.empty() && h.back() == '/') h.pop_back();
    return h;
}

}  // namespace

std::vector<std::string> gated(std::string_view home) {
    std::string h = trim_home(home);
    std::vector<std::string> out;
    for (const char* f : kPrivateFolders) out.push_back(h + "/" + f);
    for (const char* f : kMediaFolders) out.emplace_back(f);
    return out;
}

std::vector<std::string> settle_skip(const std::optional<std::vector<std::string>>& given, std::string_view home) {
    std::vector<std::string> list;
    if (given) {
        for (const std::string& e : *given) {
            if (e.empty()) continue;
            std::string p = e;
            while (p.size() > 1 && p.back() == '/') p.pop_back();
            list.push_back(std::move(p));
        }
    } else if (std::getenv("KESTRIN_RESTRICT") != nullptr) {
        log("no Full Disk Access: skipping consent-gated folders (grant it to kestrin to index everything)");
        list = gated(home);
    }
    if (!list.empty()) walk::SKIP.set(list);
    return list;
}

std::string encode_skipped(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::string out;
    for (const std::string& p : paths) {
        out += p;
        out.push_back('\0');
    }
    return out;
}

std::vector<std::string> decode_skipped(std::string_view bytes) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\0', pos);
        if (end == std::string_view::npos) end = bytes.size();
        if (end > pos) out.emplace_back(bytes.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

void note_skipped(const std::string& dir) {
    std::lock_guard lock(walk::DENIED.mutex);
    std::vector<std::string> all;
    if (const auto* skip = walk::SKIP.get()) all = *skip;
    all.insert(all.end(), walk::DENIED.paths.begin(), walk::DENIED.paths.end());
    kestrin::Status w = fs::write_file_atomic(dir + "/skipped", encode_skipped(std::move(all)));
    if (!w.ok()) log("save failed: " + w.error().text);
}

void rescan_unskipped(Shared& shared) {
    std::vector<std::string> paths;
    if (auto bytes = fs::read_file(shared.dir + "/skipped")) {
        paths = decode_skipped(*bytes);
    } else {
        paths = gated(shared.home);
    }
    fsevents::Batch batch;
    for (std::string& p : paths) {
        if (walk::SKIP.skips(p)) continue;
        // A walk limited to one folder never relists anything outside it.
        if (shared.root && !at_or_below(p, *shared.root)) continue;
        int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        } else if (walk::denied_errno(errno)) {
            walk::DENIED.push(p);
            continue;
        }
        batch.push_back({std::move(p), 0, fsevents::kMustScanSubDirs, 0});
    }
    if (batch.empty()) return;
    log("rescanning " + std::to_string(batch.size()) + " folders the saved index lacked");
    shared.events.send(std::move(batch));
    shared.rescanned.store(true);
}

}  // namespace kestrin::engine
