// Desktop entries: the [Desktop Entry] reader, localised keys, and the Exec
// line turned into argument vectors (quoting and field codes).
#include "native/desktop_entry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    const std::vector<std::string> paths = {"/tmp/a file.txt", "/tmp/b%c.png"};
    const desktop_entry::ExecContext context{"Name", "icon-name", "/usr/share/applications/x.desktop"};
    auto run = [&](std::string_view exec) {
        (void)desktop_entry::split_exec(exec);
        (void)desktop_entry::takes_files(exec);
        for (std::size_t n = 0; n <= paths.size(); ++n) {
            auto argv = desktop_entry::exec_argv(exec, std::span(paths.data(), n), context);
            if (argv)
                fuzz::check(!argv->empty() && !argv->front().empty(), "an argument vector names a program");
            (void)desktop_entry::exec_argv_each(exec, std::span(paths.data(), n), context);
        }
    };
    // The whole input as an Exec value too: its grammar is the richer one.
    run(text);
    auto entry = desktop_entry::parse(text);
    if (!entry)
        return 0;
    for (const char* key : {"Name", "Exec", "Icon", "Type"}) {
        (void)entry->localized(key, "de_DE.UTF-8@euro");
        (void)entry->localized(key, "");
        (void)entry->flag(key);
    }
    if (auto exec = entry->get("Exec"))
        run(*exec);
    return 0;
}
