// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/qt_session.h"

#include <QApplication>

#include <clocale>
#include <cstdlib>

QtSession::QtSession()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps argc and argv for its whole life.
    static int qtArgc = 1;
    static char qtName[] = "veltrim-batch";
    static char* qtArgv[] = {qtName, nullptr};
    m_app = std::make_unique<QApplication>(qtArgc, qtArgv);
    // Qt has set the C library's locale from the environment; the lines printed here are
    // read by scripts and keep the point of the C locale.
    std::setlocale(LC_NUMERIC, "C");
}

QtSession::~QtSession() = default;
