// SPDX-License-Identifier: GPL-3.0-or-later
// Device contexts on in-memory pixel surfaces, with the pixel rules the program draws by:
// Rectangle covers x1 <= x < x2, y1 <= y < y2 with a one-pixel ring in the pen colour
// around a fill in the brush colour; LineTo leaves out its end point; a pen of width 0
// draws one pixel like width 1 (the program draws no wider pens, and they draw one pixel
// too); everything is clipped to the surface and the clip rects.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

// 32-bit pixels stored as 0xFFRRGGBB, so a window surface can be shown without conversion.
class CSurface {
public:
    CSurface() = default;
    CSurface(int width, int height) { Resize(width, height); }
    void Resize(int width, int height);   // new pixels are black
    // A window's resize: what it showed stays where it still reaches, new parts are black.
    void ResizeKeeping(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::uint32_t* Row(int y) { return m_pixels.data() + std::size_t(y) * std::size_t(m_width); }
    const std::uint32_t* Row(int y) const { return m_pixels.data() + std::size_t(y) * std::size_t(m_width); }
    COLORREF GetPixel(int x, int y) const;   // 0 outside the surface
    void SetPixel(int x, int y, COLORREF c); // ignored outside the surface
    void Fill(COLORREF c);

    static std::uint32_t ToPixel(COLORREF c)
    {
        return 0xFF000000u | (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) | std::uint32_t(GetBValue(c));
    }
    static COLORREF ToColor(std::uint32_t p) { return RGB(int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)); }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint32_t> m_pixels;
};

class CGdiObject {
public:
    virtual ~CGdiObject() = default;
    bool HasHandle() const { return m_bCreated; }
    BOOL DeleteObject();

protected:
    bool m_bCreated = false;
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int nStyle, int nWidth, COLORREF cr) { CreatePen(nStyle, nWidth, cr); }
    BOOL CreatePen(int nStyle, int nWidth, COLORREF cr);
    COLORREF Color() const { return m_color; }
    int Width() const { return m_width; }

private:
    COLORREF m_color = 0;
    int m_width = 1;
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF cr) { CreateSolidBrush(cr); }
    BOOL CreateSolidBrush(COLORREF cr);
    COLORREF Color() const { return m_color; }

private:
    COLORREF m_color = 0;
};

class CDC;

// A bitmap is a surface of a given size; its pixels are undefined (black) until drawn.
class CBitmap : public CGdiObject {
public:
    BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
    CSurface& Surface() { return m_surface; }
    const CSurface& Surface() const { return m_surface; }
    BOOL DeleteObject(); // releases the pixels as well

private:
    CSurface m_surface;
};

// Told about every area a device context has drawn on, so a window can show it at once.
class CDrawObserver {
public:
    virtual ~CDrawObserver() = default;
    virtual void OnDrawn(const CRect& rcArea) = 0;
    // A picture was copied over this area (BitBlt); drawing on top of it usually follows.
    virtual void OnCopied(const CRect& rcArea) { OnDrawn(rcArea); }
    // The pen and brush are back to the ones the context started with: the drawing step
    // that selected them is complete.
    virtual void OnStepDone() {}
};

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory device context, holding its own one-pixel stock bitmap until another is selected.
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL DeleteDC();
    bool HasHandle() const { return m_bHandle; }

    // Hosts bind window and paint device contexts straight to a window surface.
    void AttachSurface(CSurface* pSurface);
    CSurface* Surface() const { return m_pSurface; }
    void SetObserver(CDrawObserver* pObserver) { m_pObserver = pObserver; }
    // Clip to these rects (all inside the surface); an empty list clips to the surface only.
    void SetClipRects(std::vector<CRect> rects) { m_clip = std::move(rects); }

    CBitmap* SelectObject(CBitmap* pBitmap);
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    CPen* GetCurrentPen() const { return m_pPen; }
    CBrush* GetCurrentBrush() const { return m_pBrush; }
    CBitmap* GetCurrentBitmap() const { return m_pBitmap; }

    BOOL Rectangle(int x1, int y1, int x2, int y2);
    CPoint MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    // Unscaled copy of a bottom-up 24-bit DIB; a scaled request copies nothing and returns 0.
    int StretchDIBits(int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc,
                      int nSrcWidth, int nSrcHeight, const void* pBits, const BITMAPINFOHEADER* pHeader,
                      UINT iUsage, DWORD dwRop);
    // Black text on an opaque white box, top-left corner at (x, y), in one fixed font.
    BOOL TextOut(int x, int y, const char* text, int nCount);
    BOOL TextOut(int x, int y, const std::string& text) { return TextOut(x, y, text.data(), int(text.size())); }

    // Pixel writes for the drawing code: clipped, and reported to the observer by the caller.
    void FillSpan(int x1, int x2, int y, COLORREF c); // x1 <= x < x2
    void Notify(const CRect& rc);

private:
    // Tells the observer when a selection puts the context's own pen and brush back.
    void NotifyIfStepDone(bool bWasStock);

    CSurface* m_pSurface = nullptr;
    CDrawObserver* m_pObserver = nullptr;
    std::vector<CRect> m_clip;
    bool m_bHandle = false;
    CBitmap m_stockBitmap;
    CPen m_stockPen;
    CBrush m_stockBrush;
    CBitmap* m_pBitmap = nullptr;
    CPen* m_pPen = nullptr;
    CBrush* m_pBrush = nullptr;
    CPoint m_ptCurrent;
};
