// SPDX-License-Identifier: GPL-3.0-or-later
// A shown main frame on the offscreen platform, and a way to script what a user does
// while a computation runs: a callback once per pass of the iteration's message pump.
#pragma once
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/main_frame.h"
#include "app/resource_ids.h"
#include "app/solver_app.h"
#include "platform/qt/view_host.h"

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pFrame = std::make_unique<CMainFrame>();
        CSolverApp::Instance()->SetMainWnd(m_pFrame.get());
        m_pFrame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame.get()));
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        CSolverApp::Instance()->SetMainWnd(nullptr);
        m_pFrame.reset();
    }

    CMainFrame& Frame() { return *m_pFrame; }
    CLatticeView& View() { return m_pFrame->View(); }
    CQtViewHost& Host() { return m_pFrame->ViewHost(); }

    QMenu* Popup(int nIndex) { return m_pFrame->menuBar()->actions().at(nIndex)->menu(); }

    // Calls script(n) once for every pump n = 0, 1, ... of the computation that runs while
    // this object lives; past nLimit pumps it asks the view to stop, so a test cannot hang.
    class PumpScript {
    public:
        PumpScript(CQtViewHost& host, CLatticeView& view, std::function<void(int)> script, int nLimit = 400)
            : m_host(host), m_view(view), m_script(std::move(script)), m_nLimit(nLimit)
        {
            m_nBase = host.PumpCount();
            QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
            m_timer.start(0);
        }
        bool HitLimit() const { return m_bHitLimit; }

    private:
        void Tick()
        {
            const int n = m_host.PumpCount() - m_nBase - 1;
            if (n < 0 || n == m_nLast || m_bBusy)
                return;
            m_nLast = n;
            m_bBusy = true; // a script may run a nested loop (a modal box)
            if (n >= m_nLimit) {
                m_bHitLimit = true;
                m_view.m_bStopRequest = 1;
            } else {
                m_script(n);
            }
            m_bBusy = false;
        }
        CQtViewHost& m_host;
        CLatticeView& m_view;
        std::function<void(int)> m_script;
        int m_nLimit;
        int m_nBase = 0;
        int m_nLast = -1;
        bool m_bBusy = false;
        bool m_bHitLimit = false;
        QTimer m_timer;
    };

    std::unique_ptr<CMainFrame> m_pFrame;
};

// Opens a popup of the menu bar by clicking its title, as a user would.
inline QMenu* OpenPopup(CMainFrame& frame, int nIndex)
{
    QMenuBar* pBar = frame.menuBar();
    QAction* pTop = pBar->actions().at(nIndex);
    QTest::mouseClick(pBar, Qt::LeftButton, {}, pBar->actionGeometry(pTop).center());
    QMenu* pMenu = pTop->menu();
    if (!QTest::qWaitForWindowExposed(pMenu))
        return nullptr;
    return pMenu;
}

// Clicks the item with this id in an open popup.
inline void ClickItem(QMenu* pMenu, QAction* pAction)
{
    QTest::mouseClick(pMenu, Qt::LeftButton, {}, pMenu->actionGeometry(pAction).center());
}

// The modal box that is open now, once it is.
template <class T>
T* WaitForModal()
{
    for (int i = 0; i < 200; ++i) {
        if (auto* p = dynamic_cast<T*>(QApplication::activeModalWidget()))
            return p;
        QTest::qWait(5);
    }
    return nullptr;
}
