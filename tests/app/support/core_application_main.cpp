// Test entry for the application model: a QCoreApplication, so signals, timers and
// QStandardPaths behave as in the program, and no display is needed.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
