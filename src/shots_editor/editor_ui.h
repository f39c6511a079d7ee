#pragma once
// The screenshot editor window: a toolbar row (tools, colours, widths, undo,
// redo, Background, Copy, Save, Done), the background options row while a
// backdrop is set, and the picture area that shows the screenshot with its
// marks and takes the mouse. Everything is drawn from the editor state on
// each change; the marks are painted with the renderer's own code
// (media::draw_mark) in mark order, so the screen shows what export saves.
//
// Main thread only.

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "shots_editor/editor.h"
#include "shots_editor/layout.h"

class QLineEdit;
class QAbstractButton;

namespace shots::editor {

class Canvas;
struct Colors;

// The folder Save writes into. Defaults to "Screenshots" in the data folder;
// the application sets it to the screenshot save folder.
void set_save_folder(std::function<std::filesystem::path()> folder);
std::filesystem::path save_folder();

class EditorWindow : public QWidget {
    Q_OBJECT
public:
    EditorWindow(float image_width, float image_height, float scale, std::filesystem::path image,
                 QWidget* parent = nullptr);
    ~EditorWindow() override;

    Editor& editor() { return ed_; }
    QWidget* canvas() const;
    QLineEdit* text_field() const { return text_field_; }
    // A control by its element id: "tool-3", "color-0", "width-1", "undo",
    // "redo", "background", "copy", "save", "done", "gradient-4",
    // "padding-0", "radius-2", "shadow-0".
    QAbstractButton* control(const QString& id) const;
    // The toolbar's width with every control in view, none scrolled away.
    int full_toolbar_width() const;
    QWidget* options_row() const { return options_; }
    // The fitting of the picture in this window's current size.
    Fit current_fit() const;
    // Starts an export (Copy, Save or Done).
    void run_export(ExportMode mode);
    bool pixel_copy_loaded() const { return !pixel_image_.isNull(); }

Q_SIGNALS:
    // After an export's message was shown (or the window closed for Done).
    void export_finished(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Marks that were neither copied nor saved are lost only after a question.
    void closeEvent(QCloseEvent* event) override;

private:
    friend class Canvas;
    void build_toolbar();
    void build_options();
    void refresh();
    void place_text_field();
    // Marks, a backdrop, a crop or typed text that no export holds yet.
    bool unsaved() const;
    void ask_to_discard();

    Editor ed_;
    QImage shot_;
    QImage pixel_image_;
    QWidget* toolbar_ = nullptr;
    QWidget* options_ = nullptr;
    Canvas* canvas_ = nullptr;
    QLineEdit* text_field_ = nullptr;
    std::unique_ptr<Colors> colors_;
    bool dark_ = false;
    Snapshot kept_;         // as last written out; nothing at first
    bool discard_ = false;  // the user chose to lose the marks
};

// Opens an editor window on an image file. Null, with "couldn't open … to
// edit" on standard error, when the file is no readable image.
EditorWindow* open(const std::filesystem::path& image);

}  // namespace shots::editor
