#pragma once
// dev::Repo: the git repository a folder is in, as the launcher shows it.

#include <optional>
#include <string>

namespace dev {

struct Repo {
    std::string root;                   // the folder that holds ".git"
    std::string name;                   // last component of root (invalid UTF-8 replaced); root itself for "/"
    std::optional<std::string> branch;  // none for a detached or unreadable HEAD
    std::optional<std::string> web;     // https address of the "origin" remote

    bool operator==(const Repo&) const = default;
};

}  // namespace dev
