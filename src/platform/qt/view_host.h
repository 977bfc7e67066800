// SPDX-License-Identifier: GPL-3.0-or-later
// The view's window on Qt: a widget that owns the window surface (exactly what the window
// shows), forwards the window events to its CWnd and gives it the host services.
#pragma once
#include <QElapsedTimer>
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <functional>

#include "platform/dc.h"
#include "platform/host.h"
#include "platform/window_dcs.h"
#include "platform/wnd.h"

class CQtViewHost : public QWidget, public CHost, private CDrawObserver {
public:
    // Attaches itself to wnd; wnd must outlive this widget.
    explicit CQtViewHost(CWnd& wnd, QWidget* pParent = nullptr);
    ~CQtViewHost() override;

    // Runs the window's create handler; the first size and paint follow from Qt.
    void Create();

    CSurface& Surface() { return m_surface; }
    bool Captured() const { return m_bCaptured; }
    int PumpCount() const { return m_nPumps; }

    // Puts what window device contexts drew on the screen now, without handling input.
    void Present();
    // Window-DC drawing reaches the screen at most once per interval (the display's
    // refresh interval unless set); 0 shows every drawing call.
    void SetFrameInterval(qint64 nNs) { m_nFrameNs = nNs; }
    // Told after each paint of the widget, with the area that went to the screen then.
    std::function<void(const QRegion&)> onShown;

    // CHost
    void InvalidateAll() override;
    CDC* GetDC() override;
    void ReleaseDC(CDC* pDC) override;
    void SetCapture() override;
    void ReleaseCapture() override;
    void PumpMessages() override;
    void MessageBox(const std::string& text) override;
    bool ChooseOpenFile(const OpenFileRequest& request, std::string& path) override;
    bool ChooseSaveFile(const SaveFileRequest& request, std::string& path) override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;

private:
    void OnDrawn(const CRect& rcArea) override;
    void OnCopied(const CRect& rcArea) override;
    void OnStepDone() override;
    bool FrameDue() const { return !m_sincePresent.isValid() || m_sincePresent.nsecsElapsed() >= m_nFrameNs; }
    void ResizeSurface(int cx, int cy);
    void TakeBackFocus();
    // Qt's own file dialog (Japanese, as the application's translator makes it), modal.
    bool RunFileDialog(bool bSave, const std::string& filter, const std::string& defaultSuffix, bool bMustExist,
                       std::string& path);
    QRect SurfaceRect() const { return QRect(0, 0, m_surface.Width(), m_surface.Height()); }

    CWnd& m_wnd;
    CSurface m_surface;
    QImage m_image; // wraps m_surface's pixels; rebuilt whenever they move
    bool m_bCreated = false;
    bool m_bCaptured = false;
    int m_nPumps = 0;

    // Areas invalidated and not yet painted by the window's paint handler.
    QRegion m_invalid;
    // Presentation of window-DC drawing: areas drawn and not yet shown, the area being
    // shown right now, and areas a paint had to leave for later.
    QRegion m_dirty;
    QRegion m_presenting;
    QRegion m_deferred;
    bool m_bPresenting = false;
    // A picture copied over the window waits for the drawing step that goes on top of it.
    bool m_bHeld = false;
    QElapsedTimer m_sincePresent;
    qint64 m_nFrameNs = 16'666'667;

    CWindowDCs m_dcs;
};

// Turns a filter of the form "name|pattern|name|pattern||" into Qt name filters. A name
// that already shows its pattern in parentheses is kept as it reads; "*.*" matches every
// file, also those without a dot.
QStringList QtNameFilters(const std::string& filter);
