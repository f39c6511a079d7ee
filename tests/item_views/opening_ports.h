#pragma once
// The tab's opening ports for the item view tests: what reaches the default
// application, the text editor, the question before a program and the
// program itself is recorded instead of started. The ports in place before
// come back when it goes.

#include <optional>
#include <string>
#include <vector>

#include "finder/menu/command.h"

namespace item_views {

class OpeningPorts {
public:
    OpeningPorts() {
        saved_ = finder::menu::ports();
        finder::menu::Ports p;
        p.open_default = [this](const std::string& path) { launched.push_back(path); };
        p.open_as_text = [this](const std::string& path) { as_text.push_back(path); };
        p.confirm = [this](const std::string& question) {
            asked.push_back(question);
            return answer;
        };
        p.run_program = [this](const std::string& path) { ran.push_back(path); };
        finder::menu::set_ports(std::move(p));
    }
    ~OpeningPorts() { finder::menu::set_ports(std::move(saved_)); }
    OpeningPorts(const OpeningPorts&) = delete;
    OpeningPorts& operator=(const OpeningPorts&) = delete;

    std::vector<std::string> launched;  // to the default application
    std::vector<std::string> as_text;   // to the text editor
    std::vector<std::string> asked;     // the questions put to the user
    std::vector<std::string> ran;       // programs started
    bool answer = false;                // the user's answer to each question

private:
    finder::menu::Ports saved_;
};

}  // namespace item_views
