// SPDX-License-Identifier: GPL-3.0-or-later
// The view's window on Qt: what reaches the window's handlers, what a paint may touch,
// and what shows on the screen when a window device context draws.
#include <QScreen>
#include <QStyleHints>
#include <QWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

#include "platform/qt/view_host.h"

namespace {

// A window that paints its client area in one colour and records what it is told.
class CRecordingWnd : public CWnd {
public:
    struct Mouse {
        char kind; // 'D' down, 'U' up, 'M' move; lower case for the right button
        CPoint point;
    };
    int OnCreate() override
    {
        ++nCreates;
        return 0;
    }
    void OnSize(UINT, int cx, int cy) override { sizes.push_back({cx, cy}); }
    void OnPaint(CDC* pDC) override
    {
        ++nPaints;
        CBrush brush(paintColour);
        CPen pen(PS_SOLID, 1, paintColour);
        pDC->SelectObject(&brush);
        pDC->SelectObject(&pen);
        pDC->Rectangle(0, 0, pDC->Surface()->Width(), pDC->Surface()->Height());
    }
    void OnDestroy() override { ++nDestroys; }
    void OnLButtonDown(UINT, CPoint p) override { mouse.push_back({'D', p}); }
    void OnLButtonUp(UINT, CPoint p) override { mouse.push_back({'U', p}); }
    void OnRButtonDown(UINT, CPoint p) override { mouse.push_back({'d', p}); }
    void OnRButtonUp(UINT, CPoint p) override { mouse.push_back({'u', p}); }
    void OnMouseMove(UINT, CPoint p) override
    {
        if (bRecordMoves)
            mouse.push_back({'M', p});
    }

    COLORREF paintColour = RGB(255, 255, 255);
    int nCreates = 0;
    int nPaints = 0;
    int nDestroys = 0;
    bool bRecordMoves = false;
    std::vector<CPoint> sizes;
    std::vector<Mouse> mouse;
};

class ViewHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<CQtViewHost>(wnd);
        host->Create();
        host->resize(200, 150);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        QCoreApplication::processEvents();
    }

    // What the screen shows of the window now, without painting anything.
    QRgb OnScreen(int x, int y)
    {
        const QImage shot = host->screen()->grabWindow(host->winId()).toImage();
        return shot.pixel(x, y) & 0xFFFFFF;
    }

    // A red rectangle through a window device context, which is then released.
    void DrawRedOnWindow(int x1, int y1, int x2, int y2)
    {
        CDC* pDC = host->GetDC();
        CBrush red(RGB(255, 0, 0));
        CPen redPen(PS_SOLID, 1, RGB(255, 0, 0));
        pDC->SelectObject(&red);
        pDC->SelectObject(&redPen);
        pDC->Rectangle(x1, y1, x2, y2);
        host->ReleaseDC(pDC);
    }

    CRecordingWnd wnd;
    std::unique_ptr<CQtViewHost> host;
};

} // namespace

TEST_F(ViewHostTest, WindowDrawingShowsAtOnceAndPaintsTouchOnlyTheirRegion)
{
    EXPECT_EQ(wnd.nCreates, 1);
    ASSERT_FALSE(wnd.sizes.empty());
    EXPECT_EQ(wnd.sizes.back().x, 200);
    EXPECT_EQ(wnd.sizes.back().y, 150);
    EXPECT_EQ(OnScreen(100, 100), 0xFFFFFFu);

    // A window DC: on the screen when released, with no event handled and no paint.
    const int nPaints = wnd.nPaints;
    DrawRedOnWindow(10, 10, 30, 30);
    EXPECT_EQ(wnd.nPaints, nPaints);
    EXPECT_EQ(OnScreen(20, 20), 0xFF0000u);

    // A paint of one area runs the handler clipped to it and leaves the red square alone.
    wnd.paintColour = RGB(0, 0, 255);
    host->update(QRect(100, 50, 40, 40));
    host->PumpMessages();
    EXPECT_EQ(wnd.nPaints, nPaints + 1);
    EXPECT_EQ(host->Surface().GetPixel(110, 60), RGB(0, 0, 255));
    EXPECT_EQ(host->Surface().GetPixel(99, 60), RGB(255, 255, 255));
    EXPECT_EQ(host->Surface().GetPixel(20, 20), RGB(255, 0, 0));
    EXPECT_EQ(OnScreen(110, 60), 0x0000FFu);
    EXPECT_EQ(OnScreen(20, 20), 0xFF0000u);

    // A size change: the handler hears the new size and the whole window is painted again.
    wnd.paintColour = RGB(0, 255, 0);
    host->resize(260, 180);
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.sizes.back().x, 260);
    EXPECT_EQ(wnd.sizes.back().y, 180);
    for (auto [x, y] : {std::pair{20, 20}, {110, 60}, {250, 170}})
        EXPECT_EQ(host->Surface().GetPixel(x, y), RGB(0, 255, 0)) << x << "," << y;
    EXPECT_EQ(OnScreen(250, 170), 0x00FF00u);

    host.reset();
    EXPECT_EQ(wnd.nDestroys, 1);
}

TEST_F(ViewHostTest, InvalidationSurvivesWindowDrawingOverItAndFocusPaintsNothing)
{
    // Invalidated, then drawn over on the window before the events are handled: the paint
    // still comes at the next pump, never inside the drawing.
    const int nPaints = wnd.nPaints;
    host->InvalidateAll();
    DrawRedOnWindow(0, 0, 200, 150);
    EXPECT_EQ(wnd.nPaints, nPaints);
    EXPECT_EQ(OnScreen(100, 100), 0xFF0000u);
    host->PumpMessages();
    EXPECT_EQ(wnd.nPaints, nPaints + 1);
    EXPECT_EQ(OnScreen(100, 100), 0xFFFFFFu);

    // Gaining and losing the focus or the activation does not repaint the view.
    host->activateWindow();
    host->clearFocus();
    QCoreApplication::processEvents();
    const int nBefore = wnd.nPaints;
    host->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(host->hasFocus());
    host->clearFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.nPaints, nBefore);
}

TEST_F(ViewHostTest, MouseDragLeavesTheWindowAndDoubleClicksAreNoPresses)
{
    // Through the window system's path, where Qt tells presses from double-clicks.
    QWindow* pWindow = host->windowHandle();
    ASSERT_NE(pWindow, nullptr);
    // Pressed inside, dragged above and left of the window, released there.
    wnd.bRecordMoves = true;
    QTest::mousePress(pWindow, Qt::LeftButton, {}, QPoint(50, 40));
    QTest::mouseMove(pWindow, QPoint(-5, -7));
    QTest::mouseRelease(pWindow, Qt::LeftButton, {}, QPoint(-5, -7));
    wnd.bRecordMoves = false;
    std::string kinds;
    bool bSawOutside = false;
    for (const auto& m : wnd.mouse) {
        if (m.kind != 'M' || (!kinds.empty() && kinds.back() != 'M'))
            kinds += m.kind;
        bSawOutside |= m.kind == 'M' && kinds.ends_with("DM") && m.point.x == -5 && m.point.y == -7;
    }
    EXPECT_EQ(kinds.substr(kinds.find('D')), "DMU");
    EXPECT_TRUE(bSawOutside) << "a move outside, while held, reaches the window";
    EXPECT_EQ(wnd.mouse.back().point.x, -5);
    EXPECT_EQ(wnd.mouse.back().point.y, -7);

    // A double-click: one press, and a release for each of the two clicks.
    wnd.mouse.clear();
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseDClick(pWindow, Qt::RightButton, {}, QPoint(60, 60));
    kinds.clear();
    for (const auto& m : wnd.mouse)
        kinds += m.kind;
    EXPECT_EQ(kinds, "duu");
}

TEST(NameFilters, KeepTheirNamesAndMatchEveryFileForStarDotStar)
{
    const QStringList filters = QtNameFilters("24bit BMPファイル(*.bmp)|*.bmp|全てのファイル(*.*)|*.*||");
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0].toStdString(), "24bit BMPファイル(*.bmp) (*.bmp)");
    EXPECT_EQ(filters[1].toStdString(), "全てのファイル(*.*) (*)");
}
