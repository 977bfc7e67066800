#include "platform/headless_host.h"

#include <algorithm>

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
    const bool changed = cx != m_window.Width() || cy != m_window.Height();
    // The window keeps what it showed where it still reaches; new parts start black.
    CSurface next(cx, cy);
    for (int y = 0; y < std::min(cy, m_window.Height()); ++y)
        std::copy_n(m_window.Row(y), std::min(cx, m_window.Width()), next.Row(y));
    m_window = std::move(next);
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
    auto dc = std::make_unique<CDC>();
    dc->AttachSurface(&m_window);
    CDC* p = dc.get();
    m_dcs.push_back(std::move(dc));
    ++m_nOpenDCs;
    return p;
}

void CHeadlessHost::ReleaseDC(CDC* pDC)
{
    auto it = std::find_if(m_dcs.begin(), m_dcs.end(), [pDC](const auto& d) { return d.get() == pDC; });
    if (it != m_dcs.end()) {
        m_dcs.erase(it);
        --m_nOpenDCs;
    }
}

void CHeadlessHost::PumpMessages()
{
    const int n = m_nPumps++;
    if (onPump)
        onPump(n);
    DeliverPendingPaint();
}

bool CHeadlessHost::ChooseOpenFile(const OpenFileRequest& request, std::string& path)
{
    fileRequests.push_back(request);
    if (fileAnswers.empty())
        return false;
    std::optional<std::string> answer = std::move(fileAnswers.front());
    fileAnswers.pop_front();
    if (!answer)
        return false;
    path = *answer;
    return true;
}
