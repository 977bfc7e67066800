// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/view_host.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace {

// The button and key flags a mouse handler is given, as the view's code knows them.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

UINT MouseFlags(const QMouseEvent* pEvent)
{
    UINT n = 0;
    const Qt::MouseButtons b = pEvent->buttons();
    if (b & Qt::LeftButton)
        n |= MK_LBUTTON;
    if (b & Qt::RightButton)
        n |= MK_RBUTTON;
    if (b & Qt::MiddleButton)
        n |= MK_MBUTTON;
    if (pEvent->modifiers() & Qt::ShiftModifier)
        n |= MK_SHIFT;
    if (pEvent->modifiers() & Qt::ControlModifier)
        n |= MK_CONTROL;
    return n;
}

// Client coordinates; outside the widget (while a button is held) they may be negative.
CPoint ClientPoint(const QMouseEvent* pEvent)
{
    const QPointF p = pEvent->position();
    return CPoint{int(std::floor(p.x())), int(std::floor(p.y()))};
}

CRect ToCRect(const QRect& r)
{
    return CRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

CQtViewHost::CQtViewHost(CWnd& wnd, QWidget* pParent) : QWidget(pParent), m_wnd(wnd)
{
    // The view paints every pixel from its canvas: nothing may erase the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // Every movement reaches the view; it decides from its own button flags what to do.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    // Qt repaints a widget whose palette differs between active and inactive windows
    // whenever the window is activated; the view repaints only when it is invalidated.
    QPalette pal = palette();
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
        const auto role = QPalette::ColorRole(r);
        pal.setBrush(QPalette::Inactive, role, pal.brush(QPalette::Active, role));
    }
    setPalette(pal);
    m_wnd.AttachHost(this);
}

CQtViewHost::~CQtViewHost()
{
    if (m_bCreated)
        m_wnd.OnDestroy();
    m_dcs.Clear();
    m_wnd.AttachHost(nullptr);
}

void CQtViewHost::Create()
{
    if (m_bCreated)
        return;
    m_bCreated = true;
    if (const QScreen* pScreen = screen()) {
        const qreal hz = pScreen->refreshRate();
        if (hz >= 1.0 && hz <= 1000.0)
            m_nFrameNs = qint64(1e9 / hz);
    }
    m_wnd.OnCreate();
}

void CQtViewHost::ResizeSurface(int cx, int cy)
{
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    // Same object, new pixels: device contexts bound to the surface stay valid.
    m_surface.ResizeKeeping(cx, cy);
    if (cx > 0 && cy > 0)
        m_image = QImage(reinterpret_cast<uchar*>(m_surface.Row(0)), cx, cy, qsizetype(cx) * 4,
                         QImage::Format_RGB32);
    else
        m_image = QImage();
    m_dirty &= SurfaceRect();
    m_deferred &= SurfaceRect();
    m_invalid &= SurfaceRect();
}

void CQtViewHost::resizeEvent(QResizeEvent* pEvent)
{
    const QSize size = pEvent->size();
    const bool bChanged = size.width() != m_surface.Width() || size.height() != m_surface.Height();
    ResizeSurface(size.width(), size.height());
    if (m_bCreated)
        m_wnd.OnSize(0, m_surface.Width(), m_surface.Height());
    // As the view's window class asks: the whole view is repainted after every size change.
    if (bChanged) {
        m_invalid = SurfaceRect();
        update();
    }
}

void CQtViewHost::paintEvent(QPaintEvent* pEvent)
{
    const QRegion region = pEvent->region() & SurfaceRect();
    QRegion toPaint = region;
    if (m_bPresenting) {
        // Only showing window-DC drawing: the view's paint handler must not run inside the
        // drawing routine that is presenting. What else wants painting, and what was
        // invalidated, is painted when the events are next handled.
        m_deferred += (region - m_presenting) | (region & m_invalid);
        toPaint = QRegion();
    } else {
        m_invalid -= region;
        m_dirty -= region; // shown by this paint
    }
    if (m_bCreated && !toPaint.isEmpty()) {
        std::vector<CRect> rects;
        for (const QRect& r : toPaint)
            rects.push_back(ToCRect(r));
        CDC dc;
        dc.AttachSurface(&m_surface);
        dc.SetClipRects(std::move(rects));
        m_wnd.OnPaint(&dc);
    }
    if (m_image.isNull())
        return;
    {
        QPainter painter(this);
        // Above a device-pixel ratio of 1, every surface pixel becomes a block of whole pixels.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : region)
            painter.drawImage(QRectF(r), m_image, QRectF(r));
    }
    if (onShown)
        onShown(region);
}

// When window-DC drawing reaches the screen. The iteration copies the off-screen canvas
// over the window, which covers the progress bar, handles the pending events and then
// draws the bar again from red; a window system that draws at once would show the bar
// nearly all the time. So a copy onto the window is held back until the next drawing step
// on top of it is complete, and the two reach the screen together; any other drawing is
// shown as it happens, coalesced to the frame interval. Neither depends on how long the
// drawing routine takes between its steps.
void CQtViewHost::OnDrawn(const CRect& rcArea)
{
    m_dirty += QRect(rcArea.left, rcArea.top, rcArea.Width(), rcArea.Height()) & SurfaceRect();
    if (!m_bHeld && FrameDue())
        Present();
}

void CQtViewHost::OnCopied(const CRect& rcArea)
{
    m_bHeld = true; // so the copy waits for the step drawn on top of it
    OnDrawn(rcArea);
}

void CQtViewHost::OnStepDone()
{
    m_bHeld = false;
    if (FrameDue())
        Present();
}

void CQtViewHost::Present()
{
    m_bHeld = false;
    if (m_dirty.isEmpty() || m_bPresenting)
        return;
    m_sincePresent.start();
    if (!isVisible()) {
        // Nothing is on the screen to update; the next paint shows the view as it is.
        m_dirty = QRegion();
        return;
    }
    m_presenting = m_dirty;
    m_dirty = QRegion();
    m_bPresenting = true;
    repaint(m_presenting);
    m_bPresenting = false;
    m_presenting = QRegion();
    if (!m_deferred.isEmpty()) {
        update(m_deferred);
        m_deferred = QRegion();
    }
}

void CQtViewHost::InvalidateAll()
{
    m_invalid = SurfaceRect();
    update();
}

CDC* CQtViewHost::GetDC()
{
    return m_dcs.Open(&m_surface, this);
}

void CQtViewHost::ReleaseDC(CDC* pDC)
{
    m_dcs.Close(pDC);
    Present();
}

// Qt holds the mouse for the widget while a button is down, with coordinates outside it,
// and the view captures exactly from a press to the last release: nothing more to do.
void CQtViewHost::SetCapture()
{
    m_bCaptured = true;
}

void CQtViewHost::ReleaseCapture()
{
    m_bCaptured = false;
}

void CQtViewHost::PumpMessages()
{
    ++m_nPumps;
    // A copy still held waits for the drawing that follows the pump.
    if (!m_bHeld)
        Present();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CQtViewHost::MessageBox(const std::string& text)
{
    Present();
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), QString::fromStdString(text),
                    QMessageBox::Ok, window());
    box.setTextFormat(Qt::PlainText); // a file name is text, never markup
    box.exec();
    TakeBackFocus();
}

// Without a window manager nobody gives the main window the keyboard back when a dialog
// closes (it stays with the root window); ask for it, so the menu keys work at once.
void CQtViewHost::TakeBackFocus()
{
    if (QWidget* pTop = window(); pTop && pTop->isVisible()) {
        pTop->activateWindow();
        setFocus(Qt::ActiveWindowFocusReason);
    }
}

bool CQtViewHost::ChooseOpenFile(const OpenFileRequest& request, std::string& path)
{
    return RunFileDialog(false, request.filter, request.defaultSuffix, request.mustExist, path);
}

bool CQtViewHost::ChooseSaveFile(const SaveFileRequest& request, std::string& path)
{
    return RunFileDialog(true, request.filter, request.defaultSuffix, false, path);
}

bool CQtViewHost::RunFileDialog(bool bSave, const std::string& filter, const std::string& defaultSuffix,
                                bool bMustExist, std::string& path)
{
    Present();
    QFileDialog dialog(window());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // Saving, the dialog itself asks before it gives the name of a file that exists.
    dialog.setAcceptMode(bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(bMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(QtNameFilters(filter));
    dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
    const int nResult = dialog.exec();
    dialog.hide();
    TakeBackFocus();
    if (nResult != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return false;
    path = QFile::encodeName(files.first()).toStdString();
    return true;
}

void CQtViewHost::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() == Qt::LeftButton)
        m_wnd.OnLButtonDown(MouseFlags(pEvent), ClientPoint(pEvent));
    else if (pEvent->button() == Qt::RightButton)
        m_wnd.OnRButtonDown(MouseFlags(pEvent), ClientPoint(pEvent));
}

void CQtViewHost::mouseReleaseEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() == Qt::LeftButton)
        m_wnd.OnLButtonUp(MouseFlags(pEvent), ClientPoint(pEvent));
    else if (pEvent->button() == Qt::RightButton)
        m_wnd.OnRButtonUp(MouseFlags(pEvent), ClientPoint(pEvent));
}

void CQtViewHost::mouseMoveEvent(QMouseEvent* pEvent)
{
    m_wnd.OnMouseMove(MouseFlags(pEvent), ClientPoint(pEvent));
}

// Qt repaints a widget when it gains or loses the focus, for a focus frame the view does
// not have; the view repaints only when it is invalidated.
void CQtViewHost::focusInEvent(QFocusEvent*) {}
void CQtViewHost::focusOutEvent(QFocusEvent*) {}

// A second press in quick succession is a double-click, which the view does not handle;
// Qt's default would pass it on as a press.
void CQtViewHost::mouseDoubleClickEvent(QMouseEvent*) {}

QStringList QtNameFilters(const std::string& filter)
{
    QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i];
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << (p.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : p.trimmed());
        // The dialog shows the name and hides the trailing pattern list it filters by.
        result << name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
    }
    return result;
}
