// SPDX-License-Identifier: GPL-3.0-or-later
// Window tests' entry point: the program's own application object on the offscreen
// platform, then every test.
#include <QtGlobal>
#include <cstdlib>
#include <gtest/gtest.h>

#include "app/solver_app.h"

namespace {

QtMessageHandler g_previous = nullptr;

// The offscreen platform says so whenever a window asks for what it cannot do (raise,
// keyboard grab); that is expected here and would bury real warnings.
void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    g_previous = qInstallMessageHandler(Filter);
    CSolverApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
