// SPDX-License-Identifier: GPL-3.0-or-later
// A child window as the view sees it: the handlers its host calls, and the host services
// it may use. Commands come through OnCmdMsg (CCmdTarget), with an update request first.
#pragma once
#include <string>

#include "platform/cmdui.h"
#include "platform/host.h"
#include "platform/types.h"

class CWnd : public CCmdTarget {
public:
    virtual ~CWnd() = default;

    void AttachHost(CHost* pHost) { m_pHost = pHost; }
    CHost* Host() const { return m_pHost; }

    // Services, forwarded to the host; harmless without one.
    void InvalidateAll() { if (m_pHost) m_pHost->InvalidateAll(); }
    CDC* GetDC() { return m_pHost ? m_pHost->GetDC() : nullptr; }
    void ReleaseDC(CDC* pDC) { if (m_pHost && pDC) m_pHost->ReleaseDC(pDC); }
    void SetCapture() { if (m_pHost) m_pHost->SetCapture(); }
    void ReleaseCapture() { if (m_pHost) m_pHost->ReleaseCapture(); }
    void PumpMessages() { if (m_pHost) m_pHost->PumpMessages(); }
    void MessageBox(const std::string& text) { if (m_pHost) m_pHost->MessageBox(text); }

    // Window handlers, called by the host.
    virtual int OnCreate() { return 0; }
    virtual void OnSize(UINT /*nType*/, int /*cx*/, int /*cy*/) {}
    virtual void OnPaint(CDC* /*pPaintDC*/) {}
    virtual void OnDestroy() {}
    virtual void OnLButtonDown(UINT /*nFlags*/, CPoint /*point*/) {}
    virtual void OnLButtonUp(UINT /*nFlags*/, CPoint /*point*/) {}
    virtual void OnRButtonDown(UINT /*nFlags*/, CPoint /*point*/) {}
    virtual void OnRButtonUp(UINT /*nFlags*/, CPoint /*point*/) {}
    virtual void OnMouseMove(UINT /*nFlags*/, CPoint /*point*/) {}

private:
    CHost* m_pHost = nullptr;
};
