// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the picture reader of --field: a BMP's sizes held against the
// file's length, then Qt's decoders (as veltrim-batch runs them, on the offscreen
// platform) and the sampling onto the lattice. Any bytes give a potential of finite
// values or an Error.
#include <QGuiApplication>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "memory_file.h"
#include "veltrim/error.h"
#include "veltrim/region.h"

namespace {

// Qt's decoders warn about the broken files they are fed; the verdict is the Error.
void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(Quiet);
    static int argc = 1;
    static char name[] = "field_picture_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MemoryFile file("field");
    file.Hold(data, size);
    for (int side : {3, 17}) {
        veltrim::Region region(side);
        try {
            region.AddFieldPicture(file.Path(), 50.0);
        } catch (const veltrim::Error&) {
            continue;
        }
        for (double v : region.Field())
            if (!std::isfinite(v) || v < 0.0 || v > 50.0)
                std::abort();
    }
    return 0;
}
