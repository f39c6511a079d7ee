#pragma once
// tab_view::ItemImage: an item's image in a square of its own: its icon or
// thumbnail once the icon workers have it, an outline glyph of its kind in
// the given tint until then (item_views::draw_file_image).
//
// Main thread only.

#include <QColor>
#include <QWidget>
#include <memory>

#include "listing/entry.h"

namespace icons {
class Icons;
}

namespace tab_view {

class ItemImage : public QWidget {
public:
    ItemImage(int size, QColor tint, QWidget* parent);
    ~ItemImage() override;

    void set_entry(const listing::Entry& entry);
    // The entry of `path`; a bare default entry when it can't be read.
    void set_path(const std::string& path);
    const listing::Entry& entry() const { return entry_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    QColor tint_;
    std::unique_ptr<icons::Icons> icons_;
    listing::Entry entry_;
};

}  // namespace tab_view
