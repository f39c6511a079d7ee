#include "quick_panel/tool_rows.h"

#include <filesystem>

namespace quick_panel {

commands::Run password_run(std::string text) {
    return commands::Run::CopyPassword{std::move(text)};
}

commands::Run stop_run(const listening::Listener& listener) {
    // The runner checks the process again before it signals it.
    return commands::Run::StopListener{listener.port, listener.pid, listener.command};
}

Items password_rows(const std::vector<passwords::Request>& requests) {
    Items rows;
    for (const auto& request : requests) {
        std::string text = passwords::generate(request);
        rows.push_back(Item::Command{commands::Command{text,
                                                       passwords::subtitle(request),
                                                       commands::Icon{commands::Icon::Symbol{0x5e5ce6, "key.fill"}},
                                                       password_run(text),
                                                       std::nullopt,
                                                       std::nullopt,
                                                       kPasswordKind}});
    }
    return rows;
}

Items password_section(std::string_view query) {
    if (auto requests = passwords::asked(query))
        return password_rows(*requests);
    return {};
}

Items repo_rows(const std::vector<std::string>& ranked) {
    std::vector<std::filesystem::path> folders(ranked.begin(), ranked.end());
    Items rows;
    for (auto& repo : dev::repos_of(folders))
        rows.push_back(Item::Repo{std::move(repo)});
    return rows;
}

Items port_rows(const listening::Question& question, const std::vector<listening::Listener>& all) {
    Items rows;
    for (const auto& l : listening::kept(question, all)) {
        const std::string port = std::to_string(l.port);
        // Stopping ends a process: it always asks first.
        std::string confirm = l.is_app ? l.command + " is an app, not a server of yours: Return again to stop it."
                                       : "Return again to stop " + l.command + " on port " + port + ".";
        rows.push_back(Item::Command{commands::Command{"Stop " + l.command + " on Port " + port,
                                                       "pid " + std::to_string(l.pid),
                                                       commands::Icon{commands::Icon::Symbol{0xa2845e, "network"}},
                                                       stop_run(l),
                                                       std::move(confirm),
                                                       std::nullopt,
                                                       l.is_app ? "App" : "Process"}});
    }
    return rows;
}

std::optional<PortsOutput> ports_gate(std::string_view query,
                                      const std::function<std::vector<listening::Listener>()>& listeners) {
    const auto question = listening::question(query);
    if (!question)
        return std::nullopt;
    PortsOutput out;
    out.items = port_rows(*question, listeners ? listeners() : listening::cached());
    if (!out.items.empty())
        out.sections.push_back(
            {0, listing::SharedText(question->port ? "Listening on That Port" : "Listening Ports")});
    return out;
}

}  // namespace quick_panel
