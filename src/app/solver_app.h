// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: starts the program, creates the one main frame and handles the
// application's own commands, exit and About.
#pragma once
#include <QApplication>
#include <QPointer>

#include "platform/cmdui.h"

#include "app/main_frame.h"

class CSolverApp : public QApplication {
public:
    CSolverApp(int& argc, char** argv);

    // Creates the main frame on the heap, shows and paints it. False when it cannot be made.
    bool InitInstance();

    CMainFrame* MainWnd() const { return m_pMainWnd; }
    void SetMainWnd(CMainFrame* pFrame) { m_pMainWnd = pFrame; }

    // The commands that fall through the frame: ID_APP_ABOUT and ID_APP_EXIT, always enabled.
    bool OnCmdMsg(UINT nID, CCmdUI* pCmdUI);
    void OnAppAbout();
    void OnAppExit();

    static CSolverApp* Instance();

private:
    QPointer<CMainFrame> m_pMainWnd;
};
