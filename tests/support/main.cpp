// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry point: a GUI application object on the offscreen platform, so text can be
// rendered, then every test.
#include <QGuiApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
