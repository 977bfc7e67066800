// SPDX-License-Identifier: GPL-3.0-or-later
// The command-user-interface object an update handler enables and checks, and the
// command targets that take commands with their update requests.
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

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // With pCmdUI set: an update request, to enable and check. Without: run the command.
    // Returns true when this target handles the id.
    virtual bool OnCmdMsg(UINT /*nID*/, CCmdUI* /*pCmdUI*/) { return false; }

    // Asks the update handler first and runs the command only when it stays enabled, so a
    // disabled command is never run. Returns true when the target handles the id.
    bool DoCommand(UINT nID)
    {
        CCmdUI ui(nID);
        if (!OnCmdMsg(nID, &ui))
            return false;
        if (ui.m_bEnabled)
            OnCmdMsg(nID, nullptr);
        return true;
    }
};
