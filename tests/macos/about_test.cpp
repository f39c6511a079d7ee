#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>

#include "native/tl_core.h"

namespace {

QDialog* about_panel() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "about-panel" && w->isVisible())
            return qobject_cast<QDialog*>(w);
    return nullptr;
}

TEST(AboutPanel, ShowsCreditsCentredSmallAndOnce) {
    tl_about("Line one.\nLine two.");
    QDialog* panel = about_panel();
    ASSERT_NE(panel, nullptr);
    auto* credits = panel->findChild<QLabel*>("about-credits");
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(credits->text(), "Line one.\nLine two.");
    EXPECT_TRUE(credits->alignment().testFlag(Qt::AlignHCenter));
    EXPECT_EQ(credits->font().pointSize(), 11);
    QStringList texts;
    for (auto* label : panel->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Tolvane"));
    EXPECT_TRUE(texts.filter("Version ").size() == 1);

    tl_about("Again.");
    EXPECT_EQ(about_panel(), panel) << "one panel, raised again";
    EXPECT_EQ(credits->text(), "Again.");
    panel->close();
}

TEST(AboutPanel, UpdaterIsNeverStartedOnLinux) {
    EXPECT_EQ(tl_updates_start(), 0);
    EXPECT_EQ(tl_updates_check(), 0);
}

}  // namespace
