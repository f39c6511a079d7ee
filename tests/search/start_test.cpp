// The start options the program reads from its environment: the folder the
// index is kept to.
#include "search/start.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace search {
namespace {

TEST(StartOptions, IndexRootFromTheEnvironment) {
    testing_support::TempDir tmp;
    const std::string folder = tmp.mkdir("root");
    const std::string latin1 = tmp.mkdir("caf\xe9");
    tmp.write("file");
    const struct {
        std::optional<std::string> value;  // none: unset
        std::optional<std::string> root;
    } cases[] = {
        {folder, folder},
        {folder + "/", folder},
        {folder + "//", folder},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"root", std::nullopt},  // not absolute
        {"/", std::nullopt},     // the whole disk, as without one
        {"//", std::nullopt},
        {tmp / "file", std::nullopt},  // no folder
        {tmp / "missing", std::nullopt},
        {latin1, std::nullopt},  // not UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        testing_support::EnvGuard env;
        if (c.value)
            env.set("TOLVANE_INDEX_ROOT", *c.value);
        else
            env.unset("TOLVANE_INDEX_ROOT");
        EXPECT_EQ(application_options().root, c.root);
    }
}

}  // namespace
}  // namespace search
