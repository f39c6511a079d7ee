#pragma once
// Small building blocks of a file-manager window: the split of the window's
// width between two panes, the folders a path bar shows for a path, and one
// row of the preview pane's Information list.
//
// pane_widths and path_crumbs are pure (any thread); info_row builds a widget
// (main thread only).

#include <QColor>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace browser_window {

// Widths of the left pane and the right pane beside a 1-point divider, for a
// window W wide: the left pane gets the sidebar allowance S (196 when the
// sidebar is shown) plus half of what remains; the right pane the rest.
struct PaneWidths {
    int left = 0;
    int right = 0;
};
PaneWidths pane_widths(int window_width, bool sidebar);

// The path and each of its ancestors, root first: "/a/b" -> "/", "/a", "/a/b".
std::vector<std::string> path_crumbs(std::string_view path);

// A row of the Information list: the label whole at the left in
// `label_color`, the value at the right on one line, cut with an ellipsis.
QWidget* info_row(const std::string& label, const std::string& value, const QColor& label_color,
                  QWidget* parent = nullptr);

}  // namespace browser_window
