// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a whole: a computation started and stopped from the menu, closing
// refused while computing, and the About box, also nested in a running computation.
#include <QCloseEvent>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include "app/about_dialog.h"
#include "gui_fixture.h"

namespace {

constexpr int kCalcMenu = 5;

QAction* ItemOf(QMenu* pMenu, UINT nID)
{
    for (QAction* pAction : pMenu->actions())
        if (pAction->property("veltrimCommandId").toUInt() == nID)
            return pAction;
    return nullptr;
}

// Dark pixels in a rectangle of the window surface: the energy labels are black text.
int BlackPixels(const CSurface& s, int x0, int y0, int w, int h)
{
    int n = 0;
    for (int y = y0; y < y0 + h && y < s.Height(); ++y)
        for (int x = x0; x < x0 + w && x < s.Width(); ++x)
            n += s.GetPixel(x, y) == RGB(0, 0, 0);
    return n;
}

} // namespace

using WindowTest = FrameTest;

TEST_F(WindowTest, StartAndStopFromTheMenuShowTheEnergies)
{
    EXPECT_EQ(Frame().windowTitle().toStdString(), "Veltrim");
    EXPECT_EQ(Frame().statusBar()->findChildren<QLabel*>().size(), 5);

    bool bStopClicked = false;
    PumpScript script(Host(), View(), [&](int n) {
        if (n == 40) {
            QMenu* pCalc = OpenPopup(Frame(), kCalcMenu);
            ASSERT_NE(pCalc, nullptr);
            QAction* pStop = ItemOf(pCalc, ID_CALC_STOP);
            ASSERT_TRUE(pStop->isEnabled());
            ClickItem(pCalc, pStop);
            bStopClicked = View().m_bStopRequest == 1;
        }
    });
    QMenu* pCalc = OpenPopup(Frame(), kCalcMenu);
    ASSERT_NE(pCalc, nullptr);
    ClickItem(pCalc, ItemOf(pCalc, ID_CALC_START)); // returns when the computation has ended

    ASSERT_FALSE(script.HitLimit());
    EXPECT_TRUE(bStopClicked);
    EXPECT_EQ(View().m_nState, STATE_FINISHED);
    EXPECT_EQ(View().m_bStopRequest, 0);
    // The empty 30 x 30 square: the ground state (1, 1) at 31^2/pi^2 (4 - 4 cos(pi/31)).
    EXPECT_NEAR(View().m_energy[0], 1.99855, 2e-3);
    // The window shows the last pass it was given, with a label under each of the 5 panels.
    for (int q = 0; q < 5; ++q)
        EXPECT_GT(BlackPixels(Host().Surface(), 50 + 174 * q, 190, 80, 20), 20) << "label " << q;
    for (int q = 0; q < 5; ++q)
        EXPECT_EQ(BlackPixels(Host().Surface(), 50 + 174 * q, 390, 80, 20), 0) << "no label " << 5 + q;
}

TEST_F(WindowTest, CloseIsRefusedWhileComputingAndAcceptedAfterStop)
{
    QString text, caption;
    int nButtons = 0;
    bool bClosed = true;
    bool bStillComputing = false;
    int nPumpAtClose = -1;
    PumpScript script(Host(), View(), [&](int n) {
        if (n == 2) {
            nPumpAtClose = n;
            QTimer::singleShot(0, [&] {
                QMessageBox* pBox = WaitForModal<QMessageBox>();
                ASSERT_NE(pBox, nullptr);
                text = pBox->text();
                caption = pBox->windowTitle();
                nButtons = int(pBox->buttons().size());
                QTest::mouseClick(pBox->button(QMessageBox::Ok), Qt::LeftButton);
            });
            bClosed = Frame().close(); // the box runs nested here
            bStillComputing = View().IsComputing();
        }
        if (n == 5)
            Frame().DoCommand(ID_CALC_STOP);
    });
    Frame().DoCommand(ID_CALC_START);
    ASSERT_FALSE(script.HitLimit());
    EXPECT_EQ(text.toStdString(), "計算中です");
    EXPECT_EQ(caption.toStdString(), "Veltrim");
    EXPECT_EQ(nButtons, 1);
    EXPECT_FALSE(bClosed);
    EXPECT_TRUE(bStillComputing);
    EXPECT_EQ(nPumpAtClose, 2);
    // The computation went on after OK until the stop.
    EXPECT_EQ(View().m_nState, STATE_FINISHED);

    // Exit goes through the same close, which is now accepted.
    EXPECT_TRUE(Frame().DoCommand(ID_APP_EXIT));
    EXPECT_FALSE(Frame().isVisible());
}

TEST_F(WindowTest, AboutBoxTextsAndLayout)
{
    CAboutDialog dlg(&Frame());
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Veltrimのﾊﾞｰｼﾞｮﾝ情報");
    EXPECT_EQ(dlg.m_pName->text().toStdString(), "Veltrim Version 1.0");
    EXPECT_FALSE(dlg.m_pRights->text().isEmpty());
    EXPECT_EQ(dlg.m_pOk->text().toStdString(), "OK");
    EXPECT_TRUE(dlg.m_pOk->isDefault());
    EXPECT_FALSE(dlg.m_pIcon->pixmap().isNull());
    // "ＭＳ Ｐゴシック" 9 pt resolves to IPA P Gothic, and the box is 235 x 55 of its units.
    EXPECT_EQ(QFontInfo(dlg.font()).family().toStdString(), "IPAPGothic");
    const QRect rcBox = CAboutDialog::MapDialogRect(QRect(0, 0, 235, 55));
    EXPECT_EQ(dlg.size(), rcBox.size());
    EXPECT_EQ(dlg.m_pOk->geometry(), CAboutDialog::MapDialogRect(QRect(178, 7, 50, 14)));
    // Both text lines fit their controls.
    for (QLabel* pLine : {dlg.m_pName, dlg.m_pRights})
        EXPECT_LE(pLine->fontMetrics().horizontalAdvance(pLine->text()), pLine->width()) << pLine->text().toStdString();

    // OK ends the box, as do Esc and the close box.
    QTimer::singleShot(0, [&] { QTest::mouseClick(dlg.m_pOk, Qt::LeftButton); });
    EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
    QTimer::singleShot(0, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    QTimer::singleShot(0, [&] { dlg.close(); });
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
}

TEST_F(WindowTest, AboutBoxRunsNestedInAComputation)
{
    int nPumpsWhileOpen = -1;
    QString caption;
    PumpScript script(Host(), View(), [&](int n) {
        if (n == 1) {
            const int nBefore = Host().PumpCount();
            QTimer::singleShot(0, [&, nBefore] {
                CAboutDialog* pDlg = WaitForModal<CAboutDialog>();
                ASSERT_NE(pDlg, nullptr);
                caption = pDlg->windowTitle();
                QTest::qWait(50);
                nPumpsWhileOpen = Host().PumpCount() - nBefore;
                QTest::keyClick(pDlg, Qt::Key_Escape);
            });
            ASSERT_TRUE(Frame().DoCommand(ID_APP_ABOUT)); // modal, nested in the pump
        }
        if (n == 3)
            Frame().DoCommand(ID_CALC_STOP);
    });
    Frame().DoCommand(ID_CALC_START);
    ASSERT_FALSE(script.HitLimit());
    EXPECT_EQ(caption.toStdString(), "Veltrimのﾊﾞｰｼﾞｮﾝ情報");
    EXPECT_EQ(nPumpsWhileOpen, 0) << "the computation waits while the box is open";
    EXPECT_EQ(View().m_nState, STATE_FINISHED) << "and resumes after it";
}

// However small the user makes the window, the status bar's five panes stay side by side
// inside the bar, none over another; the view itself may still shrink to nothing.
TEST_F(WindowTest, StatusPanesNeverOverlap)
{
    for (const QSize size : {QSize(960, 720), QSize(300, 200), QSize(1, 1)}) {
        Frame().resize(size);
        QCoreApplication::processEvents();
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()) + " asked, " +
                     std::to_string(Frame().width()) + " x " + std::to_string(Frame().height()) + " given");
        std::vector<QRect> panes{Frame().MessagePane()->geometry()};
        for (int i = 0; i < 4; ++i)
            panes.push_back(Frame().IndicatorPane(i)->geometry());
        const QRect bar = Frame().statusBar()->rect();
        for (std::size_t i = 0; i < panes.size(); ++i) {
            EXPECT_TRUE(bar.contains(panes[i])) << "pane " << i << " leaves the bar";
            if (i > 0) {
                EXPECT_FALSE(panes[i].intersects(panes[i - 1])) << "panes " << i - 1 << " and " << i;
                EXPECT_GT(panes[i].left(), panes[i - 1].right()) << "panes " << i - 1 << " and " << i;
            }
        }
    }
    // The view has no minimum of its own: with the frame at its smallest height the
    // lattice area may be empty, and the view copes with a zero size.
    EXPECT_EQ(Host().minimumSize(), QSize(0, 0));
}
