// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dc.h"

#include <algorithm>
#include <cstring>

// Draws in software on rows of 32-bit pixels. A bitmap owns a surface, and a device context only
// points at the surface, pen and brush it was given, so these must outlive their selection.
// Rectangle and LineTo reduce their shapes to FillSpan, which clips to the surface and the clip
// list; BitBlt does its own clipping. An observer then hears of the area, not cut to the
// destination or its clips, and of a finished step once the stock pen and brush are both back.
void CSurface::Resize(int width, int height)
{
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    // Every pixel is overwritten, even when the size stays the same, so the old picture is lost;
    // negative sizes have become 0.
    m_pixels.assign(std::size_t(m_width) * std::size_t(m_height), 0xFF000000u);
}

void CSurface::ResizeKeeping(int width, int height)
{
    // Copied row by row because a new width moves the start of each row. Going from 4 x 3 to 6 x 2
    // keeps 4 pixels of 2 rows.
    CSurface next(width, height);
    for (int y = 0; y < std::min(next.m_height, m_height); ++y)
        std::copy_n(Row(y), std::min(next.m_width, m_width), next.Row(y));
    *this = std::move(next);
}

// A point outside reads as 0, which is also RGB(0, 0, 0), so the caller cannot tell it from black.
COLORREF CSurface::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    return ToColor(Row(y)[x]);
}

void CSurface::SetPixel(int x, int y, COLORREF c)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    Row(y)[x] = ToPixel(c);
}

void CSurface::Fill(COLORREF c)
{
    std::fill(m_pixels.begin(), m_pixels.end(), ToPixel(c));
}

// TRUE only when the object was created and not yet deleted; a second call gives FALSE.
BOOL CGdiObject::DeleteObject()
{
    const bool had = m_bCreated;
    m_bCreated = false;
    return had ? TRUE : FALSE;
}

BOOL CPen::CreatePen(int, int nWidth, COLORREF cr)
{
    m_color = cr;
    m_width = nWidth;
    m_bCreated = true;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF cr)
{
    m_color = cr;
    m_bCreated = true;
    return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int nWidth, int nHeight)
{
    m_surface.Resize(nWidth, nHeight);
    m_bCreated = true;
    return TRUE;
}

// The surface object stays where it is with no pixels, so a context that still has this bitmap
// selected draws nothing.
BOOL CBitmap::DeleteObject()
{
    m_surface.Resize(0, 0);
    return CGdiObject::DeleteObject();
}

CDC::CDC()
{
    m_stockPen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    m_stockBrush.CreateSolidBrush(RGB(255, 255, 255));
    m_pPen = &m_stockPen;
    m_pBrush = &m_stockBrush;
}

CDC::~CDC() = default;

BOOL CDC::CreateCompatibleDC(CDC*)
{
    // A new memory context has a bitmap of one pixel until the caller selects a larger one.
    m_stockBitmap.CreateCompatibleBitmap(this, 1, 1);
    m_pBitmap = &m_stockBitmap;
    m_pSurface = &m_stockBitmap.Surface();
    m_bHandle = true;
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    const bool had = m_bHandle;
    m_bHandle = false;
    m_pBitmap = nullptr;
    m_pSurface = nullptr;
    m_stockBitmap.DeleteObject();
    return had ? TRUE : FALSE;
}

void CDC::AttachSurface(CSurface* pSurface)
{
    m_pSurface = pSurface;
    m_bHandle = pSurface != nullptr;
}

// The caller keeps the returned bitmap to select it back later. With null there is no surface:
// spans are dropped and BitBlt returns FALSE.
CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    CBitmap* old = m_pBitmap;
    m_pBitmap = pBitmap;
    m_pSurface = pBitmap ? &pBitmap->Surface() : nullptr;
    return old;
}

CPen* CDC::SelectObject(CPen* pPen)
{
    // Read before the change, because the observer is told of the return to the stock pair, not of
    // the state itself.
    const bool bWasStock = m_pPen == &m_stockPen && m_pBrush == &m_stockBrush;
    CPen* old = m_pPen;
    m_pPen = pPen;
    NotifyIfStepDone(bWasStock);
    return old;
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    const bool bWasStock = m_pPen == &m_stockPen && m_pBrush == &m_stockBrush;
    CBrush* old = m_pBrush;
    m_pBrush = pBrush;
    NotifyIfStepDone(bWasStock);
    return old;
}

// With both pen and brush replaced, putting back the first says nothing and putting back the
// second reports the step. Selecting stock objects over stock ones reports nothing.
void CDC::NotifyIfStepDone(bool bWasStock)
{
    if (m_pObserver && !bWasStock && m_pPen == &m_stockPen && m_pBrush == &m_stockBrush)
        m_pObserver->OnStepDone();
}

// Fills x1 up to but not including x2.
void CDC::FillSpan(int x1, int x2, int y, COLORREF c)
{
    if (!m_pSurface || y < 0 || y >= m_pSurface->Height())
        return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, m_pSurface->Width());
    if (x1 >= x2)
        return;
    const std::uint32_t p = CSurface::ToPixel(c);
    std::uint32_t* row = m_pSurface->Row(y);
    // An empty clip list means no clipping, not that everything is hidden.
    if (m_clip.empty()) {
        std::fill(row + x1, row + x2, p);
        return;
    }
    for (const CRect& r : m_clip) {
        if (y < r.top || y >= r.bottom)
            continue;
        const int a = std::max(x1, r.left);
        const int b = std::min(x2, r.right);
        if (a < b)
            std::fill(row + a, row + b, p);
    }
}

void CDC::Notify(const CRect& rc)
{
    if (m_pObserver && !rc.IsRectEmpty())
        m_pObserver->OnDrawn(rc);
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (x1 == x2 || y1 == y2)
        return TRUE;
    const COLORREF pen = m_pPen ? m_pPen->Color() : RGB(0, 0, 0);
    const COLORREF brush = m_pBrush ? m_pBrush->Color() : RGB(255, 255, 255);
    FillSpan(x1, x2, y1, pen);
    // The outline is one pixel wide and lies inside the excluded right and bottom edges. For (0,
    // 0, 4, 3), row 1 has pen at 0 and 3 and brush at 1 and 2.
    for (int y = y1 + 1; y < y2 - 1; ++y) {
        FillSpan(x1, x1 + 1, y, pen);
        FillSpan(x1 + 1, x2 - 1, y, brush);
        FillSpan(x2 - 1, x2, y, pen);
    }
    // A rectangle one row high has had its only row drawn already.
    if (y2 - 1 > y1)
        FillSpan(x1, x2, y2 - 1, pen);
    Notify(CRect{x1, y1, x2, y2});
    return TRUE;
}

CPoint CDC::MoveTo(int x, int y)
{
    const CPoint old = m_ptCurrent;
    m_ptCurrent = CPoint{x, y};
    return old;
}

BOOL CDC::LineTo(int x, int y)
{
    const COLORREF pen = m_pPen ? m_pPen->Color() : RGB(0, 0, 0);
    const int x0 = m_ptCurrent.x;
    const int y0 = m_ptCurrent.y;
    if (y0 == y) {
        // The end point is left out in either direction.
        const int a = x >= x0 ? x0 : x + 1;
        // From 5 to 2 this gives the span 3 to 6, so pixels 3, 4 and 5 are drawn and 2 is not. A
        // line to its own start is empty.
        const int b = x >= x0 ? x : x0 + 1;
        FillSpan(a, b, y0, pen);
        Notify(CRect{a, y0, b, y0 + 1});
    } else if (x0 == x) {
        const int a = y >= y0 ? y0 : y + 1;
        const int b = y >= y0 ? y : y0 + 1;
        for (int yy = a; yy < b; ++yy)
            FillSpan(x0, x0 + 1, yy, pen);
        Notify(CRect{x0, a, x0 + 1, b});
    } else {
        // Bresenham for the slanted lines the program never draws itself.
        int cx = x0, cy = y0;
        const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
        const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
        // From (0, 0) to (3, 1) the error starts at 3 - 1 = 2 and the pixels are (0, 0), (1, 0)
        // and (2, 1); the loop stops on reaching the end point, before drawing it.
        int err = dx + dy;
        while (cx != x || cy != y) {
            FillSpan(cx, cx + 1, cy, pen);
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                cx += sx;
            }
            if (e2 <= dx) {
                err += dx;
                cy += sy;
            }
        }
        Notify(CRect{std::min(x0, x), std::min(y0, y), std::max(x0, x) + 1, std::max(y0, y) + 1});
    }
    // The end point left out is the next line's start, so joined lines draw it once.
    m_ptCurrent = CPoint{x, y};
    return TRUE;
}

// The raster operation is ignored: pixels are copied as they are.
BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD)
{
    if (!m_pSurface || !pSrcDC || !pSrcDC->m_pSurface)
        return FALSE;
    const CSurface& src = *pSrcDC->m_pSurface;
    // Clip the source rectangle to the source surface, moving the destination along.
    if (xSrc < 0) {
        // With xSrc = -2, x = 10 and a width of 5, the copy becomes 3 pixels from source column 0
        // to column 12.
        x -= xSrc;
        nWidth += xSrc;
        xSrc = 0;
    }
    if (ySrc < 0) {
        y -= ySrc;
        nHeight += ySrc;
        ySrc = 0;
    }
    nWidth = std::min(nWidth, src.Width() - xSrc);
    nHeight = std::min(nHeight, src.Height() - ySrc);
    if (nWidth <= 0 || nHeight <= 0)
        return TRUE;
    CSurface& dst = *m_pSurface;
    std::vector<CRect> whole{CRect{0, 0, dst.Width(), dst.Height()}};
    const std::vector<CRect>& clips = m_clip.empty() ? whole : m_clip;
    for (const CRect& c : clips) {
        const int left = std::max({x, c.left, 0});
        const int right = std::min({x + nWidth, c.right, dst.Width()});
        const int top = std::max({y, c.top, 0});
        const int bottom = std::min({y + nHeight, c.bottom, dst.Height()});
        if (left >= right)
            continue;
        for (int yy = top; yy < bottom; ++yy) {
            // Clipping on the left or top skips as many source pixels as destination ones, so the
            // picture does not shift.
            const std::uint32_t* s = src.Row(ySrc + (yy - y)) + xSrc + (left - x);
            std::memmove(dst.Row(yy) + left, s, std::size_t(right - left) * sizeof(std::uint32_t));
        }
    }
    const CRect area{x, y, x + nWidth, y + nHeight};
    if (m_pObserver && !area.IsRectEmpty())
        m_pObserver->OnCopied(area);
    return TRUE;
}
