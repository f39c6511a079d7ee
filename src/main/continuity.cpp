#include "main/continuity.h"

#include <QCoreApplication>
#include <QString>
#include <optional>

#include "native/tl_continuity.h"
#include "ui/channel.h"

namespace continuity {

namespace {

ui::SenderCell<std::string>& saved_files() {
    static ui::SenderCell<std::string> cell;
    return cell;
}

std::string as_text(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toStdString();
}

// The last component of a path, empty when it has none ("/", "..", ".").
std::string last_component(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name == "." || name == ".." || name == "/" ? std::string() : name;
}

std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

}  // namespace

Notice notice_for(const std::string& path) {
    const std::string name = last_component(path);
    const std::string folder = last_component(parent_of(path));
    // The extension follows the last dot; a name that only begins with a dot has none.
    const size_t dot = name.rfind('.');
    const bool scan = dot != std::string::npos && dot > 0 && name.substr(dot + 1) == "pdf";
    return {std::string(scan ? "Scan Saved" : "Photo Saved") + " from iPhone",
            as_text(name) + ", in " + as_text(folder)};
}

void on_saved(const char* path) {
    if (!path)
        return;
    saved_files().send(std::string(path));
}

void init(std::function<void(const std::string&, const std::string&)> show) {
    auto [sender, receiver] = ui::channel<std::string>();
    saved_files().set(sender);
    tl_import_listen(&on_saved);
    tl_continuity_setup();
    static std::optional<ui::Receiver<std::string>> listening;
    listening.emplace(std::move(receiver));
    listening->listen(qApp, [show = std::move(show)](std::string path) {
        const Notice n = notice_for(path);
        if (show)
            show(n.title, n.detail);
    });
}

}  // namespace continuity
