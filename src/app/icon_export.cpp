// SPDX-License-Identifier: GPL-3.0-or-later
// Build helper: writes the application icon as veltrim-16.png, veltrim-32.png,
// veltrim-48.png and veltrim-256.png into the folder given, for the desktop entry.
#include <QString>
#include <cstdio>

#include "app/app_icon.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: veltrim-icon-export FOLDER\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int n : {16, 32, 48, 256}) {
        const QString file = folder + QStringLiteral("/veltrim-%1.png").arg(n);
        if (!AppIconImage(n).save(file, "PNG")) {
            std::fprintf(stderr, "veltrim-icon-export: cannot write %s\n", file.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
