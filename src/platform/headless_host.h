// SPDX-License-Identifier: GPL-3.0-or-later
// A window without a window system: an in-memory window surface, a scripted message pump
// and scripted answers for the modal dialogs. Tests and the batch front end drive the
// real view through it.
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dc.h"
#include "platform/host.h"
#include "platform/window_dcs.h"
#include "platform/wnd.h"

class CHeadlessHost : public CHost {
public:
    explicit CHeadlessHost(CWnd& wnd);
    ~CHeadlessHost() override;

    // Window life: create (OnCreate, then a first size and paint), resize, destroy.
    void Create(int cx, int cy);
    void Resize(int cx, int cy);
    void Destroy();

    // Paints the whole client area now if a repaint is pending (as a real pump would).
    void DeliverPendingPaint();
    // Paints the given rects of the client area, whether or not a repaint is pending.
    void Paint(const std::vector<CRect>& rects);

    CSurface& Window() { return m_window; }
    int RepaintRequests() const { return m_nRepaintRequests; }
    bool RepaintPending() const { return m_bRepaintPending; }
    bool Captured() const { return m_bCaptured; }
    int PumpCount() const { return m_nPumps; }
    int OpenDCs() const { return m_dcs.Count(); }

    // Called at every pump with the pump's index (0 for the first); the script may send
    // commands and mouse events to the window from here, as a user would.
    std::function<void(int nPump)> onPump;
    // Answers for the file choosers, open and save alike, oldest first: a path, or nullopt
    // for cancel.
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<OpenFileRequest> fileRequests;
    std::vector<SaveFileRequest> saveRequests;
    std::vector<std::string> messages;

    void InvalidateAll() override;
    CDC* GetDC() override;
    void ReleaseDC(CDC* pDC) override;
    void SetCapture() override { m_bCaptured = true; }
    void ReleaseCapture() override { m_bCaptured = false; }
    void PumpMessages() override;
    void MessageBox(const std::string& text) override { messages.push_back(text); }
    bool ChooseOpenFile(const OpenFileRequest& request, std::string& path) override;
    bool ChooseSaveFile(const SaveFileRequest& request, std::string& path) override;

private:
    bool NextFileAnswer(std::string& path);

    CWnd& m_wnd;
    CSurface m_window;
    bool m_bCreated = false;
    bool m_bRepaintPending = false;
    bool m_bCaptured = false;
    int m_nRepaintRequests = 0;
    int m_nPumps = 0;
    CWindowDCs m_dcs;
};
