// Test entry for widget code; runs on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/test_env.h"

int main(int argc, char** argv) {
    testing_support::isolate_environment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
