#include "tab_view/item_image.h"

#include <QPainter>
#include <cmath>

#include "icons/icons.h"
#include "item_views/look.h"
#include "tab_view/path_bar.h"

namespace tab_view {

ItemImage::ItemImage(int size, QColor tint, QWidget* parent)
    : QWidget(parent), size_(size), tint_(tint), icons_(std::make_unique<icons::Icons>()) {
    setFixedSize(size, size);
    on_icons_ready(this, icons_.get(), [this] { update(); });
}

ItemImage::~ItemImage() {
    icons_->inbox()->set_wake({});
}

void ItemImage::set_entry(const listing::Entry& entry) {
    entry_ = entry;
    update();
}

void ItemImage::set_path(const std::string& path) {
    auto entry = listing::Entry::from_path(path);
    set_entry(entry ? *entry : listing::Entry{});
}

void ItemImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const float scale = static_cast<float>(devicePixelRatioF());
    std::optional<QImage> image;
    if (!entry_.path.empty())
        if (auto got = icons_->get(entry_, static_cast<std::uint32_t>(std::lround(size_ * scale))))
            image = got->image;
    item_views::draw_file_image(p, QRectF(rect()), image, entry_, tint_, static_cast<float>(size_), scale);
}

}  // namespace tab_view
