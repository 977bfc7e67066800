// SPDX-License-Identifier: GPL-3.0-or-later
// What a view needs from the window that shows it. The Qt widget and the headless host
// used by tests and the batch front end both implement it.
#pragma once
#include <string>

#include "platform/dc.h"

class CWnd;

struct OpenFileRequest {
    std::string filter;        // "name|pattern|name|pattern||", as the platform's dialogs take it
    std::string defaultSuffix; // added when the typed name has none
    bool mustExist = true;
};

struct SaveFileRequest {
    std::string filter;        // as for opening
    std::string defaultSuffix; // added when the typed name has none
};

class CHost {
public:
    virtual ~CHost() = default;
    // Invalidate the whole client area; the paint comes when the events are next handled.
    virtual void InvalidateAll() = 0;
    // A device context drawing straight onto the window; shown at once, without handling input
    // (a copy onto the window together with the drawing step that follows it).
    virtual CDC* GetDC() = 0;
    virtual void ReleaseDC(CDC* pDC) = 0;
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    // Handles every pending event and returns as soon as none is left; never waits.
    virtual void PumpMessages() = 0;
    // Modal message box with an OK button, captioned with the application title.
    virtual void MessageBox(const std::string& text) = 0;
    // Modal open-file chooser: true and the full path, or false when cancelled.
    virtual bool ChooseOpenFile(const OpenFileRequest& request, std::string& path) = 0;
    // Modal save-file chooser, which asks before an existing file is replaced: true and the
    // full path, or false when cancelled.
    virtual bool ChooseSaveFile(const SaveFileRequest& request, std::string& path) = 0;
};
