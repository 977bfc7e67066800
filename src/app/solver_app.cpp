// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/solver_app.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <clocale>
#include <new>

#include "app/about_dialog.h"
#include "app/app_icon.h"
#include "app/main_frame.h"
#include "app/resources.h"
#include "app/version.h"

CSolverApp::CSolverApp(int& argc, char** argv) : QApplication(argc, argv)
{
    // Qt has set the C library's locale from the environment; numbers keep the point of
    // the C locale whatever the user's locale writes.
    std::setlocale(LC_NUMERIC, "C");
    std::string title;
    LoadString(AFX_IDS_APP_TITLE, title);
    setApplicationName(QString::fromStdString(title));
    setApplicationVersion(QString::fromUtf8(kFileVersion));
    // The settings location; the program reads and writes nothing there.
    setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    setDesktopFileName(QStringLiteral("veltrim"));
    setWindowIcon(AppIcon());
    // Qt's own dialogs and buttons (the file chooser, the message boxes) speak the
    // program's language, Japanese, whatever language the desktop is set to.
    auto* pQtTexts = new QTranslator(this);
    if (pQtTexts->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(pQtTexts);
    else
        delete pQtTexts;
}

CSolverApp* CSolverApp::Instance()
{
    return dynamic_cast<CSolverApp*>(QCoreApplication::instance());
}

bool CSolverApp::InitInstance()
{
    CMainFrame* pFrame = nullptr;
    try {
        pFrame = new CMainFrame;
    } catch (const std::bad_alloc&) {
        QMessageBox box(QMessageBox::NoIcon, applicationName(), QStringLiteral("メモリが足りません"), QMessageBox::Ok);
        box.exec();
        return false;
    }
    // Closing the frame destroys it, and with it the view; then the program ends.
    pFrame->setAttribute(Qt::WA_DeleteOnClose);
    m_pMainWnd = pFrame;
    pFrame->show();
    pFrame->repaint();
    return true;
}

bool CSolverApp::OnCmdMsg(UINT nID, CCmdUI* pCmdUI)
{
    switch (nID) {
    case ID_APP_ABOUT:
        if (pCmdUI)
            pCmdUI->Enable(true);
        else
            OnAppAbout();
        return true;
    case ID_APP_EXIT:
        if (pCmdUI)
            pCmdUI->Enable(true);
        else
            OnAppExit();
        return true;
    default:
        return false;
    }
}

void CSolverApp::OnAppAbout()
{
    CAboutDialog dlg(m_pMainWnd);
    dlg.DoModal();
    // Without a window manager the keyboard would stay with the root window.
    if (m_pMainWnd && m_pMainWnd->isVisible())
        m_pMainWnd->activateWindow();
}

// Exit asks the frame to close, so it is refused in the same way while computing.
void CSolverApp::OnAppExit()
{
    if (m_pMainWnd)
        m_pMainWnd->close();
}
