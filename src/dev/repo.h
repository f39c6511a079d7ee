#pragma once
// dev::Repo: the git repository a folder is in, as the launcher shows it.

#include <optional>
#include <string>
#include <string_view>

namespace dev {

struct Repo {
    std::string root;                   // the folder that holds ".git"
    std::string name;                   // last component of root (invalid UTF-8 replaced); root itself for "/"
    std::optional<std::string> branch;  // none for a detached or unreadable HEAD
    std::optional<std::string> web;     // https address of the "origin" remote

    bool operator==(const Repo&) const = default;
};

}  // namespace dev

#include <filesystem>
#include <vector>

namespace dev {

// The repository `folder` lies in (walking up to the root of the disk), or
// none. Reads HEAD, commondir and config as files; never runs git.
std::optional<Repo> repo_at(const std::filesystem::path& folder);

// The https (or http) web address of a remote address: scp-like git@host:path,
// ssh://, https:// and http:// forms; none for local paths and other schemes.
std::optional<std::string> web_address(std::string_view remote);

// The repositories of the first three candidate folders, dropping those
// outside any repository.
std::vector<Repo> repos_of(const std::vector<std::filesystem::path>& ranked);

}  // namespace dev
