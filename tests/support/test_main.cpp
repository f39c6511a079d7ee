// Test entry for model code: a QCoreApplication exists so queued calls and
// timers work, but nothing needs a display.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/test_env.h"

int main(int argc, char** argv) {
    testing_support::isolate_environment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
