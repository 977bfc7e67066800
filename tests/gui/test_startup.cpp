// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own start-up: the application object's names, InitInstance making and
// showing the one main frame, and the frame deleting itself (and its view) when closed.
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include "app/main_frame.h"
#include "app/solver_app.h"
#include "platform/qt/view_host.h"

TEST(Startup, ApplicationNamesAndSettingsLocation)
{
    const CSolverApp* pApp = CSolverApp::Instance();
    ASSERT_NE(pApp, nullptr);
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "Veltrim");
    EXPECT_EQ(QCoreApplication::applicationVersion().toStdString(), "1.0.0.1");
    // The settings location the program names and never writes to.
    EXPECT_EQ(QCoreApplication::organizationName().toStdString(), "Local AppWizard-Generated Applications");
    const QSettings settings;
    EXPECT_EQ(settings.organizationName().toStdString(), "Local AppWizard-Generated Applications");
    EXPECT_EQ(settings.applicationName().toStdString(), "Veltrim");
    EXPECT_TRUE(settings.allKeys().isEmpty());
}

TEST(Startup, InitInstanceShowsTheFrameAndClosingDeletesIt)
{
    CSolverApp* pApp = CSolverApp::Instance();
    ASSERT_NE(pApp, nullptr);
    ASSERT_EQ(pApp->MainWnd(), nullptr);
    ASSERT_TRUE(pApp->InitInstance());

    QPointer<CMainFrame> pFrame = pApp->MainWnd();
    ASSERT_FALSE(pFrame.isNull());
    EXPECT_TRUE(pFrame->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pFrame.data()));
    EXPECT_EQ(pFrame->windowTitle().toStdString(), "Veltrim");
    // The view was created with the frame and starts in the editing state, painted.
    EXPECT_EQ(pFrame->View().m_nState, STATE_EDITING);
    EXPECT_EQ(pFrame->View().m_nSide, 30);
    EXPECT_GT(pFrame->View().m_cxClient, 0);
    EXPECT_EQ(pFrame->View().Host(), &pFrame->ViewHost());
    EXPECT_EQ(pFrame->View().m_bRedraw, 0) << "the first paint has been served";

    // A close when not computing is accepted at once, and the frame goes with its window.
    EXPECT_TRUE(pFrame->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pFrame.isNull());
    EXPECT_EQ(pApp->MainWnd(), nullptr);
}
