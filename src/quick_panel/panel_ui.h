#pragma once
// The launcher panel's view: one widget that draws the panel from its
// controller's state (search row, list of headers, rows, cards and emoji
// cells, the ⌘K list, the clip preview, the message line and the footer),
// forwards keys, clicks and hovers to the controller, and keeps its window as
// tall as its content. Only the query field is a child widget; the list draws
// just its visible lines.
//
// Main thread only.

#include <QElapsedTimer>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "icons/icons.h"
#include "quick_panel/fonts.h"
#include "quick_panel/quick_panel.h"
#include "quick_panel/rows.h"
#include "style/palette.h"

class QLineEdit;

namespace quick_panel {

class PanelView : public QWidget {
    Q_OBJECT

public:
    // Takes the controller (reparented to the view).
    explicit PanelView(QuickPanel* panel, QWidget* parent = nullptr);
    ~PanelView() override;

    QuickPanel* panel() const { return panel_; }
    QLineEdit* field() const { return field_; }
    // The height the content asks of the window.
    float fit_height() const { return fit_height_; }
    // The most height the window may take on its screen; the list shrinks
    // (and scrolls) to keep the panel within it.
    void set_room(float room);
    // Builds again from the controller's state (after changed()).
    void refresh();
    // The rows currently drawn, by their on-screen boxes (tests).
    struct Hit {
        QRectF box;
        enum Kind { Row, Cell, Action, Back } kind = Row;
        std::size_t index = 0;
        QString detail = {};  // a row's second text as drawn (elided where it had to be)
        QStringList caps = {};  // a row's key caps as drawn
    };
    const std::vector<Hit>& hits() const { return hits_; }
    // The texts of the footer as drawn: the Enter label and the second key's label.
    std::pair<QString, QString> footer_texts() const;
    // How opaque the back button is drawn: 1, 0.75 while hovered, 0.55 while pressed.
    qreal back_opacity() const;

Q_SIGNALS:
    // The content asks for a new window height.
    void fit(int height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The list's greatest height in the room the window has.
    float cap() const;
    // The footer of the current selection and panel state.
    Footer current_footer() const;
    struct Geometry {
        QRectF search, list, message, footer;
        float list_height = 0;
    };
    Geometry geometry() const;
    std::optional<std::string> message_text() const;
    bool loading() const;
    bool two_panes() const;
    void place_field();
    void update_fit();
    bool is_package(std::size_t row) const;

    void paint_search(QPainter& p, const QRectF& box);
    void paint_list(QPainter& p, const QRectF& box);
    void paint_line(QPainter& p, const Line& line, const QRectF& box);
    void paint_row(QPainter& p, std::size_t row, const QRectF& box);
    void paint_card(QPainter& p, std::size_t row, const QRectF& box);
    void paint_grid(QPainter& p, const Line::Grid& grid, const QRectF& box);
    void paint_actions(QPainter& p, const QRectF& box);
    void paint_preview(QPainter& p, const QRectF& box);
    void paint_footer(QPainter& p, const QRectF& box);
    float paint_caps(QPainter& p, const std::vector<std::string>& caps, float right, float cy);
    void paint_icon(QPainter& p, const Item& item, const QRectF& box);
    void paint_tile(QPainter& p, std::string_view symbol, unsigned tint, const QRectF& box);

    QuickPanel* panel_;
    QLineEdit* field_;
    style::Palette palette_;
    bool dark_ = false;
    PanelFont font_;
    float fit_height_ = 0;
    float room_ = 1e9f;
    bool fitted_ = false;
    std::vector<Hit> hits_;
    std::size_t actions_top_ = 0;  // the first action shown when the ⌘K list is longer than its room
    QTimer ticker_;  // repaints while something waits
    // File rows' icons as the file manager's views draw them: a thumbnail or
    // the item's own icon once loaded, else its kind's icon.
    std::unique_ptr<icons::Icons> icons_;
    QElapsedTimer clock_;
    bool composing_ = false;
    enum class Pointer { Away, Over, Down } back_ = Pointer::Away;  // the back button under the pointer
    bool over_back(QPointF at) const;
};

}  // namespace quick_panel
