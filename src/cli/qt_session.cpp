// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/qt_session.h"

#include <QApplication>

#include <clocale>
#include <cstdlib>

namespace {

// Qt's note that it made itself a runtime folder says nothing about the computation and
// would sit among the program's own messages on stderr; every other message stays.
QtMessageHandler g_qtDefaultHandler = nullptr;

void QuietRuntimeDirNote(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths:")))
        return;
    g_qtDefaultHandler(type, context, text);
}

} // namespace

QtSession::QtSession()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_qtDefaultHandler = qInstallMessageHandler(QuietRuntimeDirNote);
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
