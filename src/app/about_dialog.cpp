// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/about_dialog.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/app_icon.h"
#include "app/version.h"

namespace {

const char* const kDialogFace = "ＭＳ Ｐゴシック";
const char* const kSubstituteFace = "IPAPGothic";
const char* const kSubstituteFile = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

int MulDiv(int a, int b, int c)
{
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

// Average character width and character height of the font, the base of dialog units.
struct DialogBase {
    int x;
    int y;
};

DialogBase BaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogBase{(width / 26 + 1) / 2, metrics.height()};
}

} // namespace

QFont CAboutDialog::DialogFont()
{
    static const bool bReady = [] {
        // The substitute ships with the program's font package; make sure Qt knows it.
        if (!QFontDatabase::families().contains(QString::fromUtf8(kSubstituteFace)) && QFile::exists(kSubstituteFile))
            QFontDatabase::addApplicationFont(QString::fromUtf8(kSubstituteFile));
        QFont::insertSubstitution(QString::fromUtf8(kDialogFace), QString::fromUtf8(kSubstituteFace));
        return true;
    }();
    (void)bReady;
    QFont font(QString::fromUtf8(kDialogFace));
    // 9 points at the screen's logical resolution, as a whole number of pixels.
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    const int dpi = pScreen ? int(pScreen->logicalDotsPerInchY() + 0.5) : 96;
    font.setPixelSize(MulDiv(9, dpi > 0 ? dpi : 96, 72));
    font.setStyleStrategy(QFont::PreferMatch);
    return font;
}

QRect CAboutDialog::MapDialogRect(const QRect& rcUnits)
{
    const DialogBase base = BaseUnits(DialogFont());
    const int left = MulDiv(rcUnits.left(), base.x, 4);
    const int top = MulDiv(rcUnits.top(), base.y, 8);
    const int right = MulDiv(rcUnits.left() + rcUnits.width(), base.x, 4);
    const int bottom = MulDiv(rcUnits.top() + rcUnits.height(), base.y, 8);
    return QRect(left, top, right - left, bottom - top);
}

CAboutDialog::CAboutDialog(QWidget* pParent) : QDialog(pParent)
{
    // A modal frame with a caption and a close box; no resizing, no other buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Veltrimのﾊﾞｰｼﾞｮﾝ情報"));
    setFont(DialogFont());
    setFixedSize(MapDialogRect(QRect(0, 0, 235, 55)).size());

    // Controls in tab order: the icon, the two lines, OK.
    m_pIcon = new QLabel(this);
    const QRect rcIcon = MapDialogRect(QRect(11, 17, 20, 20));
    // A static icon shows the icon at its natural size, 32 x 32, from the control's corner.
    m_pIcon->setGeometry(rcIcon.left(), rcIcon.top(), 32, 32);
    m_pIcon->setPixmap(AppIcon().pixmap(32, 32));
    m_pIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_pName = new QLabel(QString::fromUtf8(kAboutVersionLine), this);
    m_pName->setTextFormat(Qt::PlainText);
    m_pName->setGeometry(MapDialogRect(QRect(40, 10, 119, 8)));

    m_pRights = new QLabel(QStringLiteral("Copyright (C) 2026 Veltrim project"), this);
    m_pRights->setTextFormat(Qt::PlainText);
    m_pRights->setGeometry(MapDialogRect(QRect(40, 25, 119, 8)));

    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setGeometry(MapDialogRect(QRect(178, 7, 50, 14)));
    m_pOk->setDefault(true);
    m_pOk->setAutoDefault(true);
    m_pOk->setFocusPolicy(Qt::StrongFocus);
    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    m_pOk->setFocus();
}
