// The command-user-interface object an update handler enables and checks.
#pragma once
#include "platform/types.h"

class CCmdUI {
public:
    explicit CCmdUI(UINT nID = 0) : m_nID(nID) {}
    virtual ~CCmdUI() = default;
    virtual void Enable(bool bOn = true)
    {
        m_bEnabled = bOn;
        m_bEnableSet = true;
    }
    virtual void SetCheck(int nCheck = 1)
    {
        m_nCheck = nCheck;
        m_bCheckSet = true;
    }

    UINT m_nID;
    bool m_bEnabled = true;
    bool m_bEnableSet = false;
    int m_nCheck = 0;
    bool m_bCheckSet = false;
};
