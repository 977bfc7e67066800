// SPDX-License-Identifier: GPL-3.0-or-later
// The main frame: menu 128 with its accelerators, the status bar, and the lattice view,
// which gets the first chance at every command. It refuses to close while computing.
#pragma once
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <memory>

#include "platform/cmdui.h"
#include "view/lattice_view.h"

class QAction;
class QLabel;
class QMenu;
class CQtViewHost;

class CMainFrame : public QMainWindow, public CCmdTarget {
public:
    CMainFrame();
    ~CMainFrame() override;
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Offers a command, or with pCmdUI its update request, to the view, then the frame,
    // then the application. True when someone handles the id.
    bool OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;

    CLatticeView& View() { return *m_pView; }
    CQtViewHost& ViewHost() { return *m_pViewHost; }
    QAction* MenuAction(UINT nID) const;
    QLabel* MessagePane() const { return m_pMessage; }
    QLabel* IndicatorPane(int nIndex) const { return m_indicators[nIndex]; }

    // Runs the update handlers of the items of one popup (done when it opens).
    void UpdateMenu(QMenu* pMenu);
    // The same for every popup that is open now.
    void UpdateOpenMenus();
    void UpdateIndicators();

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    bool event(QEvent* pEvent) override;

private:
    void BuildMenu();
    void BuildAccelerators();
    void BuildStatusBar();
    void ShowPrompt(UINT nID);
    void ShowIdleWhenMenusClosed();

    // The status bar and then the view, as the frame holds them; the view is some 65 MB
    // and lives on the heap with the frame.
    QLabel* m_pMessage = nullptr;
    std::array<QLabel*, 4> m_indicators{};
    QTimer m_indicatorTimer;
    std::unique_ptr<CLatticeView> m_pView;
    CQtViewHost* m_pViewHost = nullptr;
};
