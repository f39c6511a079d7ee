#include "finder/sheets.h"

#include <QString>
#include <utility>

#include "finder/finder.h"

namespace finder::sheets {

namespace {

// Bytes as text, invalid UTF-8 sequences replaced.
std::string as_text(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

// The position of the dot that starts an extension in `name`, if any.
std::optional<std::size_t> extension_dot(std::string_view name) {
    if (name.empty() || name == "..")
        return std::nullopt;
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return dot;
}

}  // namespace

std::string delete_title(const std::vector<std::string>& paths) {
    if (paths.size() == 1)
        return "Are you sure you want to delete \u201c" + as_text(last_component(paths.front())) + "\u201d?";
    return "Are you sure you want to delete these " + std::to_string(paths.size()) + " items?";
}

std::string empty_title(std::string_view trash_word) {
    return "Are you sure you want to permanently erase the items in the " + std::string(trash_word) + "?";
}

std::optional<std::string> extension_of(std::string_view path) {
    const std::string name = last_component(path);
    const auto dot = extension_dot(name);
    if (!dot)
        return std::nullopt;
    return as_text(std::string_view(name).substr(*dot));
}

std::string change_extension_title(std::string_view path, std::string_view typed) {
    return "Are you sure you want to change the extension from \u201c" + extension_of(path).value_or("") +
           "\u201d to \u201c" + extension_of(typed).value_or("(none)") + "\u201d?";
}

std::string keep_label(std::string_view path) {
    return "Keep " + extension_of(path).value_or("");
}

std::string use_label(std::string_view typed) {
    const auto ext = extension_of(typed);
    return ext ? "Use " + *ext : std::string("Remove");
}

std::string kept_extension_name(std::string_view path, std::string_view typed) {
    const std::string name = last_component(typed);
    const auto dot = extension_dot(name);
    std::string stem = as_text(dot ? std::string_view(name).substr(0, *dot) : std::string_view(name));
    // A current name without extension keeps the typed stem alone rather
    // than ending the new name in a lone dot.
    if (const auto ext = extension_of(path))
        stem += *ext;
    return stem;
}

bool is_confirmation(Sheet sheet) {
    return sheet == Sheet::EmptyTrash || sheet == Sheet::DeleteNow || sheet == Sheet::ChangeExtension ||
           sheet == Sheet::FullDiskAccess;
}

bool confirm(Finder& tab) {
    if (!tab.sheet || !is_confirmation(*tab.sheet))
        return false;
    switch (*tab.sheet) {
        case Sheet::EmptyTrash:
            empty_pressed(tab);
            break;
        case Sheet::DeleteNow:
            delete_pressed(tab);
            break;
        case Sheet::ChangeExtension:
            use_pressed(tab);
            break;
        default:
            // Full Disk Access: nothing to grant on this system.
            tab.sheet.reset();
            Q_EMIT tab.changed();
            break;
    }
    return true;
}

void empty_pressed(Finder& tab) {
    tab.sheet.reset();
    Q_EMIT tab.focus_requested();
    Q_EMIT tab.changed();
    tab.empty_trash();
}

void delete_pressed(Finder& tab) {
    const auto taken = std::exchange(tab.sheet, std::nullopt);
    auto paths = std::exchange(tab.sheet_paths, {});
    Q_EMIT tab.focus_requested();
    Q_EMIT tab.changed();
    if (taken == Sheet::DeleteNow && !paths.empty())
        tab.delete_now(paths);
}

namespace {

template <typename Name>
void rename_answer(Finder& tab, Name name_of) {
    const auto taken = std::exchange(tab.sheet, std::nullopt);
    auto question = std::exchange(tab.extension_question, std::nullopt);
    Q_EMIT tab.focus_requested();
    Q_EMIT tab.changed();
    if (taken != Sheet::ChangeExtension || !question)
        return;
    const auto& [path, typed] = *question;
    tab.rename_to(path, name_of(path, typed));
}

}  // namespace

void keep_pressed(Finder& tab) {
    rename_answer(tab,
                  [](const std::string& path, const std::string& typed) { return kept_extension_name(path, typed); });
}

void use_pressed(Finder& tab) {
    rename_answer(tab, [](const std::string&, const std::string& typed) { return typed; });
}

}  // namespace finder::sheets
