#pragma once
// The preview pane at the right of a tab's file area: the one selected item
// large, with its name, kind and size, dates, the extra facts the system
// knows about the file (read once per item in the background and cached in
// the tab's `preview_info`), its tags and a "More…" link to Get Info; "No
// Selection" or the selected count otherwise.
//
// more_info reads the file (any thread, may take a while on big files);
// PreviewPane is a widget (main thread).

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "listing/entry.h"

class QLabel;
class QVBoxLayout;

namespace finder {
class Finder;
}
namespace icons {
class Icons;
}

namespace tab_view {

using Facts = std::vector<std::pair<std::string, std::string>>;

// Extra facts about a file, in this order where known: "Dimensions" of an
// image ("W × H"), "Pages" of a PDF, "Where from" (the user.xdg.origin.url
// attribute browsers set on downloads), "Last opened" (recently-used.xbel).
// Empty for anything else.
Facts more_info(const std::string& path);

// The fact rows of one item: "Created", "Modified", the extra facts, then
// "Tags" (names joined by ", ") when it has tags.
Facts fact_rows(const listing::Entry& entry, const Facts& extra);

// objectName "preview-pane"; 260 points wide (set by the tab body).
class PreviewPane : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPane(finder::Finder* tab, QWidget* parent = nullptr);
    ~PreviewPane() override;

    // What is shown: the centred message ("" while one item shows), the name,
    // the kind line and the fact rows.
    QString message() const;
    QString name() const;
    QString kind() const;
    const Facts& facts() const { return facts_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void ask_for_facts(const listing::Entry& entry);
    // Sizes the image to the room the pane's height leaves; true when it changed.
    bool fit_image();
    void show_image();
    void restyle();

    finder::Finder* tab_;
    std::unique_ptr<icons::Icons> icons_;
    std::optional<listing::Entry> shown_;
    Facts facts_;
    QLabel* message_;
    QWidget* item_;
    QLabel* image_;
    QLabel* name_;
    QLabel* kind_;
    QWidget* divider_;
    QLabel* heading_;
    QWidget* rows_;
    QVBoxLayout* rows_layout_;
    QLabel* more_;
};

}  // namespace tab_view
