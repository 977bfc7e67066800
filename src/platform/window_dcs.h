// SPDX-License-Identifier: GPL-3.0-or-later
// The device contexts a window has handed out with GetDC and not yet taken back.
#pragma once
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/dc.h"

class CWindowDCs {
public:
    // A device context drawing straight onto the window surface, reporting to the observer.
    CDC* Open(CSurface* pSurface, CDrawObserver* pObserver = nullptr)
    {
        auto dc = std::make_unique<CDC>();
        dc->AttachSurface(pSurface);
        dc->SetObserver(pObserver);
        m_open.push_back(std::move(dc));
        return m_open.back().get();
    }
    // False for a context this window did not hand out (or took back already).
    bool Close(CDC* pDC)
    {
        auto it = std::find_if(m_open.begin(), m_open.end(), [pDC](const auto& d) { return d.get() == pDC; });
        if (it == m_open.end())
            return false;
        m_open.erase(it);
        return true;
    }
    int Count() const { return int(m_open.size()); }
    void Clear() { m_open.clear(); }

private:
    std::vector<std::unique_ptr<CDC>> m_open;
};
