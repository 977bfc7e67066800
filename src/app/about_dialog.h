// SPDX-License-Identifier: GPL-3.0-or-later
// The About box: the icon, the program's name and version, and its rights line, laid out
// in dialog units of its font.
#pragma once
#include <QDialog>
#include <QFont>
#include <QRect>

class QLabel;
class QPushButton;

class CAboutDialog : public QDialog {
public:
    explicit CAboutDialog(QWidget* pParent = nullptr);

    // Runs the box modally; OK, Esc and the close box end it.
    int DoModal() { return exec(); }

    // The box's font: "ＭＳ Ｐゴシック" at 9 points, which resolves to IPA P Gothic.
    static QFont DialogFont();
    // Dialog units to pixels in the box's font, rounded as the dialog manager rounds.
    static QRect MapDialogRect(const QRect& rcUnits);

    QLabel* m_pIcon;
    QLabel* m_pName;
    QLabel* m_pRights;
    QPushButton* m_pOk;
};
