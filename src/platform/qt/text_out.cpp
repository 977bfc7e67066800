// SPDX-License-Identifier: GPL-3.0-or-later
// Text on a device context: black on an opaque white box, in one font file shipped with
// the program's dependencies, at a fixed pixel size and without antialiasing or the
// desktop's hinting, so every run draws the same pixels.
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include "platform/dc.h"

namespace {

constexpr int TEXT_PIXEL_SIZE = 16;

// Text needs a GUI application. The program's front ends create one; anything else that
// draws text (a test, a tool) gets one on the offscreen platform. It is never destroyed:
// taking a Qt application down after main has returned is not safe.
bool EnsureGuiApplication()
{
    if (QCoreApplication::instance())
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    static int argc = 1;
    static char name[] = "veltrim";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
    return true;
}

const QFont& LabelFont()
{
    static const QFont font = [] {
        QString family;
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(VELTRIM_FONT_DIR "/ipag.ttf"));
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                family = families.front();
        }
        QFont f(family.isEmpty() ? QStringLiteral("IPAGothic") : family);
        f.setPixelSize(TEXT_PIXEL_SIZE);
        f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
        f.setHintingPreference(QFont::PreferFullHinting);
        f.setKerning(false);
        return f;
    }();
    return font;
}

} // namespace

BOOL CDC::TextOut(int x, int y, const char* text, int nCount)
{
    if (!m_pSurface || !text || nCount <= 0)
        return nCount == 0 ? TRUE : FALSE;
    if (!EnsureGuiApplication())
        return FALSE;
    const QString s = QString::fromUtf8(text, nCount);
    const QFont& font = LabelFont();
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(s);
    const int height = metrics.height();
    if (width <= 0 || height <= 0)
        return TRUE;

    QImage box(width, height, QImage::Format_RGB32);
    box.fill(Qt::white);
    {
        QPainter painter(&box);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(0, metrics.ascent(), s);
    }

    // Into the surface in runs of one colour, through the clipping of FillSpan.
    for (int row = 0; row < height; ++row) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(box.constScanLine(row));
        int start = 0;
        while (start < width) {
            int end = start + 1;
            while (end < width && line[end] == line[start])
                ++end;
            const std::uint32_t p = line[start];
            FillSpan(x + start, x + end, y + row, RGB(int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)));
            start = end;
        }
    }
    Notify(CRect{x, y, x + width, y + height});
    return TRUE;
}
