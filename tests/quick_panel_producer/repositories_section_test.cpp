// The producer's "Repositories" section: folder names scored against the
// query, the best three looked at, folders no longer repositories dropped.
#include <gtest/gtest.h>

#include "quick_panel_producer/fixture.h"

namespace {

using namespace quick_panel;
using namespace quick_panel::testing;
using Strings = std::vector<std::string>;

Strings repo_names(const Output& out) {
    Strings v;
    for (std::size_t i = 0; i < out.items.size(); ++i)
        if (auto* r = out.items[i].as<Item::Repo>()) {
            EXPECT_EQ(section_of(out, i), "Repositories");
            v.push_back(r->repo.name);
        }
    return v;
}

TEST(RepositoriesSection, BestThreeFoldersThatAreStillRepositories) {
    Fixture f;
    auto repo = [&](const std::string& name) {
        f.tmp.write("code/" + name + "/.git/HEAD", "ref: refs/heads/main\n");
        return f.tmp / ("code/" + name);
    };
    // "quill" is equal (100); the other three start with it (80) and keep
    // their listed order, so "quill-gone", no repository any more, takes the
    // third place and "quill-web" is never looked at.
    const Strings folders = {repo("quill-lib"), f.tmp.mkdir("code/quill-gone"), repo("quill-web"), repo("quill"),
                             repo("inkpot"), repo("my quill")};
    f.sources.repos = [folders] { return folders; };
    const struct {
        const char* query;
        Strings names;
    } cases[] = {
        {"quill", {"quill", "quill-lib"}},
        {"  QUILL ", {"quill", "quill-lib"}},  // trimmed and folded like every query
        {"ink", {"inkpot"}},
        {"q", {}},     // one letter: no section
        {"ll", {}},    // inside a word only (40): below the bar
        {"zebra", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const Output out = f.run(c.query);
        EXPECT_EQ(repo_names(out), c.names);
        const Strings shown = titles(out);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "Repositories"), c.names.empty() ? 0 : 1);
    }
}

}  // namespace
