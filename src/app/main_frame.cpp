// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/app_icon.h"
#include "app/lock_keys.h"
#include "app/resources.h"
#include "app/solver_app.h"
#include "platform/qt/view_host.h"

namespace {

QString Text(const char* s) { return QString::fromUtf8(s); }

QString StringText(UINT nID)
{
    std::string text;
    LoadString(nID, text);
    return QString::fromStdString(text);
}

constexpr char kIdProperty[] = "veltrimCommandId";

} // namespace

CMainFrame::CMainFrame()
{
    setWindowTitle(StringText(IDR_MAINFRAME));
    setWindowIcon(AppIcon());

    // The view, with the sunken edge of its window class around its client area.
    m_pView = std::make_unique<CLatticeView>();
    auto* pEdge = new QFrame(this);
    pEdge->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    pEdge->setLineWidth(2);
    auto* pLayout = new QVBoxLayout(pEdge);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(0);
    m_pViewHost = new CQtViewHost(*m_pView, pEdge);
    pLayout->addWidget(m_pViewHost);
    setCentralWidget(pEdge);

    BuildMenu();
    BuildAccelerators();
    BuildStatusBar();

    // Focus given to the frame goes on to the view.
    setFocusProxy(m_pViewHost);
    m_pViewHost->setFocus();
    resize(960, 720);
    m_pViewHost->Create();
}

CMainFrame::~CMainFrame()
{
    m_indicatorTimer.stop();
    // The view's window goes before the view it shows.
    delete m_pViewHost;
    m_pViewHost = nullptr;
}

void CMainFrame::BuildMenu()
{
    QMenuBar* pBar = menuBar();
    for (const MenuPopupResource& popup : MainMenu()) {
        QMenu* pMenu = pBar->addMenu(Text(popup.text));
        for (const MenuItemResource& item : popup.items) {
            QAction* pAction = pMenu->addAction(Text(item.text));
            pAction->setProperty(kIdProperty, item.nID);
            pAction->setMenuRole(QAction::NoRole);
            const UINT nID = item.nID;
            connect(pAction, &QAction::triggered, this, [this, nID, pAction] {
                DoCommand(nID);
                // Qt flips a checkable item by itself; the update handler has the say.
                if (m_pViewHost) {
                    UpdateMenu(qobject_cast<QMenu*>(pAction->parent()));
                    UpdateOpenMenus();
                }
            });
            connect(pAction, &QAction::hovered, this, [this, nID] { ShowPrompt(nID); });
        }
        connect(pMenu, &QMenu::aboutToShow, this, [this, pMenu] {
            UpdateMenu(pMenu);
            // A popup is open and none of its items is highlighted yet.
            m_pMessage->clear();
        });
        connect(pMenu, &QMenu::aboutToHide, this, [this] { ShowIdleWhenMenusClosed(); });
    }
}

void CMainFrame::BuildAccelerators()
{
    // Bound to their ids like any command; no one handles these ids, so they do nothing.
    for (const AcceleratorResource& accel : MainAccelerators()) {
        auto* pAction = new QAction(this);
        pAction->setShortcut(QKeySequence(accel.keys));
        pAction->setShortcutContext(Qt::WindowShortcut);
        pAction->setProperty(kIdProperty, accel.nID);
        const UINT nID = accel.nID;
        connect(pAction, &QAction::triggered, this, [this, nID] {
            DoCommand(nID);
            UpdateOpenMenus();
        });
        addAction(pAction);
    }
}

void CMainFrame::BuildStatusBar()
{
    QStatusBar* pBar = statusBar();
    pBar->setSizeGripEnabled(true);
    m_pMessage = new QLabel(StringText(AFX_IDS_IDLEMESSAGE), pBar);
    m_pMessage->setTextFormat(Qt::PlainText);
    m_pMessage->setMinimumWidth(1);
    pBar->addWidget(m_pMessage, 1);
    const std::span<const UINT> indicators = StatusIndicators();
    for (std::size_t i = 1; i < indicators.size(); ++i) {
        auto* pPane = new QLabel(pBar);
        pPane->setTextFormat(Qt::PlainText);
        pPane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pPane->setAlignment(Qt::AlignCenter);
        // Each pane is as wide as its text, whether the lock is on or off.
        const QString text = StringText(indicators[i]);
        pPane->setProperty(kIdProperty, indicators[i]);
        pPane->setFixedWidth(pPane->fontMetrics().horizontalAdvance(text) + 12);
        pBar->addPermanentWidget(pPane);
        m_indicators[i - 1] = pPane;
    }
    UpdateIndicators();
    m_indicatorTimer.setInterval(250);
    connect(&m_indicatorTimer, &QTimer::timeout, this, [this] { UpdateIndicators(); });
    m_indicatorTimer.start();
}

void CMainFrame::UpdateIndicators()
{
    static constexpr LockKey keys[4] = {LockKey::Kana, LockKey::Caps, LockKey::Num, LockKey::Scroll};
    for (int i = 0; i < 4; ++i) {
        QLabel* pPane = m_indicators[i];
        const QString text = IsLockOn(keys[i]) ? StringText(pPane->property(kIdProperty).toUInt()) : QString();
        if (pPane->text() != text)
            pPane->setText(text);
    }
}

QAction* CMainFrame::MenuAction(UINT nID) const
{
    for (QAction* pTop : menuBar()->actions()) {
        if (QMenu* pMenu = pTop->menu()) {
            for (QAction* pAction : pMenu->actions())
                if (pAction->property(kIdProperty).toUInt() == nID)
                    return pAction;
        }
    }
    return nullptr;
}

void CMainFrame::UpdateMenu(QMenu* pMenu)
{
    if (!pMenu)
        return;
    for (QAction* pAction : pMenu->actions()) {
        const UINT nID = pAction->property(kIdProperty).toUInt();
        CCmdUI ui(nID);
        // An item that no one handles is disabled.
        const bool bHandled = OnCmdMsg(nID, &ui);
        pAction->setEnabled(bHandled && ui.m_bEnabled);
        if (ui.m_bCheckSet) {
            pAction->setCheckable(true);
            pAction->setChecked(ui.m_nCheck != 0);
        }
    }
}

// A command may change the view's state while a popup is open: the start command returns
// only when its run has ended, and the user may have opened a popup during the run.
void CMainFrame::UpdateOpenMenus()
{
    for (QAction* pTop : menuBar()->actions())
        if (QMenu* pMenu = pTop->menu(); pMenu && pMenu->isVisible())
            UpdateMenu(pMenu);
}

bool CMainFrame::OnCmdMsg(UINT nID, CCmdUI* pCmdUI)
{
    if (m_pView->OnCmdMsg(nID, pCmdUI))
        return true;
    // The frame has no commands of its own; the application has exit and About.
    if (CSolverApp* pApp = CSolverApp::Instance())
        return pApp->OnCmdMsg(nID, pCmdUI);
    return false;
}

void CMainFrame::ShowPrompt(UINT nID)
{
    m_pMessage->setText(QString::fromStdString(MenuPrompt(nID)));
}

void CMainFrame::ShowIdleWhenMenusClosed()
{
    // Going from one popup to the next closes one and opens the other; only when no popup
    // is left does the pane go back to the idle text.
    QTimer::singleShot(0, this, [this] {
        if (!QApplication::activePopupWidget())
            m_pMessage->setText(StringText(AFX_IDS_IDLEMESSAGE));
    });
}

void CMainFrame::closeEvent(QCloseEvent* pEvent)
{
    if (m_pView->IsComputing()) {
        // Nested in the computation's message pump; it goes on once the box is dismissed.
        m_pViewHost->MessageBox("計算中です");
        pEvent->ignore();
        return;
    }
    pEvent->accept();
}

// No narrower than the status bar needs for its panes side by side (the message pane can
// give up all but one pixel); the height stays free, so the view may still shrink to
// nothing. Measured once the bar is laid out as shown, with its size grip.
void CMainFrame::showEvent(QShowEvent* pEvent)
{
    QMainWindow::showEvent(pEvent);
    QStatusBar* pBar = statusBar();
    pBar->layout()->activate();
    setMinimumWidth(width() - pBar->width() + pBar->sizeHint().width() - m_pMessage->sizeHint().width() +
                    m_pMessage->minimumWidth());
}

bool CMainFrame::event(QEvent* pEvent)
{
    // The message pane is the frame's own; Qt's status tips would cover it.
    if (pEvent->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(pEvent);
}
