// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/headless_host.h"

#include <algorithm>

// Drives a view on an in-memory surface, painting synchronously. InvalidateAll only marks a
// repaint; a size change, PumpMessages or a direct DeliverPendingPaint call turns the mark into
// one OnPaint over the whole window. The view must outlive the host, whose destructor detaches
// from it.
CHeadlessHost::CHeadlessHost(CWnd& wnd) : m_wnd(wnd)
{
    m_wnd.AttachHost(this);
}

CHeadlessHost::~CHeadlessHost()
{
    if (m_bCreated)
        Destroy();
    m_wnd.AttachHost(nullptr);
}

void CHeadlessHost::Create(int cx, int cy)
{
    m_bCreated = true;
    m_wnd.OnCreate();
    Resize(cx, cy);
}

void CHeadlessHost::Resize(int cx, int cy)
{
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    // Compared before the surface is resized, since afterwards the sizes would match; an unchanged
    // size still sends OnSize but forces no paint.
    const bool changed = cx != m_window.Width() || cy != m_window.Height();
    m_window.ResizeKeeping(cx, cy);
    m_wnd.OnSize(0, cx, cy);
    // As the view's window class asks: a whole repaint after every change of width or height.
    if (changed) {
        m_bRepaintPending = true;
        DeliverPendingPaint();
    }
}

void CHeadlessHost::Destroy()
{
    if (!m_bCreated)
        return;
    m_wnd.OnDestroy();
    m_bCreated = false;
}

void CHeadlessHost::InvalidateAll()
{
    ++m_nRepaintRequests;
    m_bRepaintPending = true;
}

void CHeadlessHost::DeliverPendingPaint()
{
    if (!m_bRepaintPending)
        return;
    // Cleared first, so an InvalidateAll made inside OnPaint stays pending for the next delivery.
    m_bRepaintPending = false;
    Paint({CRect{0, 0, m_window.Width(), m_window.Height()}});
}

void CHeadlessHost::Paint(const std::vector<CRect>& rects)
{
    CDC dc;
    dc.AttachSurface(&m_window);
    dc.SetClipRects(rects);
    m_wnd.OnPaint(&dc);
}

CDC* CHeadlessHost::GetDC()
{
    return m_dcs.Open(&m_window);
}

void CHeadlessHost::ReleaseDC(CDC* pDC)
{
    m_dcs.Close(pDC);
}

void CHeadlessHost::PumpMessages()
{
    // Counted before the call, so a pump nested inside onPump gets the next index.
    const int n = m_nPumps++;
    if (onPump)
        onPump(n);
    DeliverPendingPaint();
}

bool CHeadlessHost::ChooseOpenFile(const OpenFileRequest& request, std::string& path)
{
    fileRequests.push_back(request);
    return NextFileAnswer(path);
}

bool CHeadlessHost::ChooseSaveFile(const SaveFileRequest& request, std::string& path)
{
    saveRequests.push_back(request);
    return NextFileAnswer(path);
}

bool CHeadlessHost::NextFileAnswer(std::string& path)
{
    if (fileAnswers.empty())
        return false;
    std::optional<std::string> answer = std::move(fileAnswers.front());
    fileAnswers.pop_front();
    // A queued nullopt is used up and reports a cancel, as an empty queue does; path stays
    // untouched.
    if (!answer)
        return false;
    path = *answer;
    return true;
}
