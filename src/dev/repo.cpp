#include "dev/repo.h"

#include <QString>
#include <fstream>
#include <sstream>
#include <system_error>

#include "dev/text.h"

namespace dev {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return s.str();
}

std::string utf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

bool exists_no_follow(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

std::optional<std::string> origin_url(const std::string& config) {
    bool in_origin = false;
    std::string_view rest = config;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        line = trim(line);
        if (line.empty())
            continue;
        if (line.starts_with('[')) {
            in_origin = line == "[remote \"origin\"]";
            continue;
        }
        if (in_origin && line.starts_with("url")) {
            const std::string_view after = trim(line.substr(3));
            if (after.starts_with('='))
                return std::string(trim(after.substr(1)));
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> web_address(std::string_view a) {
    while (a.ends_with('/'))
        a.remove_suffix(1);
    if (a.size() > 3 && a.ends_with(".git")) {
        a.remove_suffix(4);
        if (a.size() <= 3)
            return std::nullopt;
    }
    if (a.size() <= 3)
        return std::nullopt;
    if (a.starts_with("git@")) {
        const std::string_view rest = a.substr(4);
        const auto colon = rest.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        return "https://" + std::string(rest.substr(0, colon)) + "/" + std::string(rest.substr(colon + 1));
    }
    if (a.size() < 6)
        return std::nullopt;
    if (a.starts_with("ssh://")) {
        std::string_view rest = a.substr(6);
        if (auto at = rest.find('@'); at != std::string_view::npos)
            rest.remove_prefix(at + 1);
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        std::string_view host = rest.substr(0, slash);
        host = host.substr(0, host.find(':'));
        return "https://" + std::string(host) + "/" + std::string(rest.substr(slash + 1));
    }
    if (a.starts_with("https://") || a.starts_with("http://")) {
        const auto sep = a.find("://");
        std::string_view rest = a.substr(sep + 3);
        if (auto at = rest.find('@'); at != std::string_view::npos)
            rest.remove_prefix(at + 1);
        return std::string(a.substr(0, sep)) + "://" + std::string(rest);
    }
    return std::nullopt;
}

std::optional<Repo> repo_at(const fs::path& folder) {
    fs::path root = folder;
    for (;;) {
        if (exists_no_follow(root / ".git"))
            break;
        if (!root.has_relative_path() || root.parent_path() == root)
            return std::nullopt;
        root = root.parent_path();
    }
    fs::path git = root / ".git";
    std::error_code ec;
    if (fs::is_regular_file(git, ec)) {
        auto text = read_file(git);
        if (!text)
            return std::nullopt;
        const std::string_view t = trim(*text);
        if (!t.starts_with("gitdir:"))
            return std::nullopt;
        git = root / fs::path(std::string(trim(t.substr(7))));  // an absolute path replaces root
    }
    Repo repo;
    repo.root = root.string();
    const std::string name = root.filename().string();
    repo.name = utf8(name.empty() ? repo.root : name);
    const std::string head = read_file(git / "HEAD").value_or("");
    if (const std::string_view h = trim(head); h.starts_with("ref: refs/heads/"))
        repo.branch = std::string(h.substr(16));
    fs::path common = git;
    if (auto dir = read_file(git / "commondir"))
        common = git / fs::path(std::string(trim(*dir)));
    if (auto config = read_file(common / "config"))
        if (auto url = origin_url(*config))
            repo.web = web_address(*url);
    return repo;
}

std::vector<Repo> repos_of(const std::vector<fs::path>& ranked) {
    std::vector<Repo> out;
    for (std::size_t i = 0; i < ranked.size() && i < 3; ++i)
        if (auto repo = repo_at(ranked[i]))
            out.push_back(std::move(*repo));
    return out;
}

}  // namespace dev
