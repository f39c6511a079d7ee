// The user's recent commits per file: computed with each full snapshot and
// aged by the reader.

#include <cmath>

#include "kestrin/git.h"
#include "kestrin/git/internal/common.h"
#include "kestrin/utf8.h"

namespace kestrin::git {
namespace {

constexpr uint32_t kHistoryWindow = 60 * 86'400;  // commits older than 60 days drop out
constexpr size_t kMaxFilesPerCommit = 50;         // larger commits are bulk changes, not work on a file

std::string_view trim(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    size_t a = s.find_first_not_of(kSpace);
    if (a == std::string_view::npos)
        return {};
    size_t b = s.find_last_not_of(kSpace);
    return s.substr(a, b - a + 1);
}

// An unsigned 32-bit decimal with an optional "+"; 0 for anything else.
uint32_t parse_time(std::string_view line) {
    std::string text = utf8::lossy(line);
    if (text != line)
        return 0;
    std::string_view t = trim(text);
    if (t.starts_with('+'))
        t.remove_prefix(1);
    if (t.empty())
        return 0;
    uint64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return 0;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        if (v > 0xFFFF'FFFFull)
            return 0;
    }
    return static_cast<uint32_t>(v);
}

}  // namespace

float decay(uint32_t age_s) {
    return std::exp2(static_cast<float>(age_s) / -static_cast<float>(kHalfLife));
}

HistoryMap weigh_commits(std::string_view log, uint32_t now) {
    HistoryMap weights;
    std::vector<std::string_view> files;
    size_t pos = 0;
    while (pos <= log.size()) {
        size_t nul = log.find('\0', pos);
        if (nul == std::string_view::npos)
            nul = log.size();
        std::string_view piece = log.substr(pos, nul - pos);
        pos = nul + 1;
        if (piece.empty())
            continue;

        size_t lf = piece.find('\n');
        uint32_t t = parse_time(piece.substr(0, lf));
        uint32_t age = t <= now ? now - t : 0;
        files.clear();
        while (lf != std::string_view::npos) {
            size_t start = lf + 1;
            lf = piece.find('\n', start);
            std::string_view line = piece.substr(start, lf == std::string_view::npos ? lf : lf - start);
            if (!line.empty())
                files.push_back(line);
        }
        if (files.empty() || files.size() > kMaxFilesPerCommit)
            continue;
        float w = decay(age);
        for (std::string_view f : files)
            weights[std::string(f)] += w;
    }
    return weights;
}

std::pair<HistoryMap, uint32_t> Git::history_of(const internal::Sealed& sealed, std::string_view root) const {
    uint32_t now_s = unix_seconds(wall_clock_());
    static constexpr std::string_view kEmailArgs[] = {"config", "user.email"};
    std::optional<std::string> out = run_sealed(sealed, root, kEmailArgs);
    if (!out)
        return {HistoryMap{}, now_s};
    std::string email(trim(utf8::lossy(*out)));
    if (email.empty())
        return {HistoryMap{}, now_s};

    // The window is counted from the same clock as the ages, so an injected clock moves both.
    uint32_t since = now_s > kHistoryWindow ? now_s - kHistoryWindow : 0;
    std::string author = "--author=<" + email + ">";
    std::string since_arg = "--since=@" + std::to_string(since) + " +0000";
    const std::string_view args[] = {"log",          "-F",          author,        since_arg,          "-n",
                                     "1000",         "--no-merges", "--name-only", "--format=%x00%at", "--no-ext-diff",
                                     "--no-textconv"};
    std::string log = run_sealed(sealed, root, args).value_or(std::string());
    return {weigh_commits(log, now_s), now_s};
}

}  // namespace kestrin::git
