#pragma once
// Flips the application's appearance through a list of appearances, as the
// desktop does when its own flips, and runs a check in each; the palette the
// application had is put back afterwards.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <functional>
#include <initializer_list>

#include "main/theme.h"
#include "style/appearance_ui.h"

namespace testing_support {

inline void in_each_appearance(std::initializer_list<style::Appearance> appearances,
                               const std::function<void(style::Appearance appearance, bool dark)>& check) {
    const QPalette before = QApplication::palette();
    for (style::Appearance appearance : appearances) {
        const bool dark = appearance == style::Appearance::Dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(startup::widget_palette(appearance));
        QApplication::processEvents();
        check(appearance, dark);
    }
    QApplication::setPalette(before);
}

}  // namespace testing_support
