// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/qt_messages.h"

#include <QtGlobal>
#include <QString>

#include <cstdio>

namespace {

// Installed as Qt's message handler, this lets just critical and fatal messages through, each
// squeezed onto one line of standard error and flushed at once; the other types return unprinted.
void OwnLine(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return;
    // One line, whatever the text holds.
    const QString line = text.simplified();
    std::fprintf(stderr, "veltrim-batch: the Qt library reports: %s\n", line.toStdString().c_str());
    std::fflush(stderr);
}

} // namespace

void CatchQtMessages()
{
    qInstallMessageHandler(OwnLine);
}
