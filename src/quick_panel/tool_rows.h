#pragma once
// The launcher's rows for generated passwords and listening ports, and the
// actions those rows carry.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listening/listening.h"
#include "passwords/passwords.h"
#include "quick_panel/item.h"

namespace quick_panel {

inline constexpr std::string_view kPasswordKind = "Password";

// One row per request, in order: the generated text as title, no key, no
// question; choosing it copies the text concealed (see password_run).
Items password_rows(const std::vector<passwords::Request>& requests);
// "Password": the rows a password or PIN query asks for.
Items password_section(std::string_view query);

// The rows of a ports question: "Stop {command} on Port {port}". Stopping
// always asks first; for an application the question says it is one.
Items port_rows(const listening::Question& question, const std::vector<listening::Listener>& all);

// The whole result of a ports question (header "Listening Ports" or
// "Listening on That Port" when there are rows); none when the query is no
// ports question. `listeners` defaults to listening::cached.
struct PortsOutput {
    Items items;
    Sections sections;
};
std::optional<PortsOutput> ports_gate(std::string_view query,
                                      const std::function<std::vector<listening::Listener>()>& listeners = {});

// Repository rows for ranked candidate folders: the first three, dropping
// folders outside any repository (the "Repositories" section's rows).
Items repo_rows(const std::vector<std::string>& ranked);

// The actions the rows carry. The runner has no password or stop action of
// its own yet: a password row copies (the panel controller copies rows of
// kind "Password" concealed); a port row asks about its port again.
commands::Run password_run(std::string text);
commands::Run stop_run(const listening::Listener& listener);

}  // namespace quick_panel
