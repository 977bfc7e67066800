// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own view in an in-memory window on the headless host: what the window's
// iteration runs in, and what draws the window-sized picture of the iteration's last pass
// or of exact states on a window's lattice.
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "cli/options.h"
#include "platform/headless_host.h"
#include "veltrim/region.h"

class CLatticeView;

class BatchWindow {
public:
    using Clock = std::chrono::steady_clock;

    // The window at the client's size; with passes to run, the view set to the side and
    // K; then the colour, painted, as a user's first clicks would leave it.
    BatchWindow(const CommonOptions& common, const IterationOptions& iteration);
    ~BatchWindow();
    BatchWindow(const BatchWindow&) = delete;
    BatchWindow& operator=(const BatchWindow&) = delete;

    CLatticeView& View() { return *m_view; }
    CHeadlessHost& Host() { return m_host; }
    // When the view last asked for a window context: the iteration takes its own at
    // entry, which marks the end of assembly and inversion.
    Clock::time_point LastContext() const { return m_host.lastGetDC; }

    // The walls of a BMP through the window's own import, on the view's side; false with
    // the line for a script when the file is refused.
    bool Import(const std::string& potential, std::string& message);

    // The view's lattice as the exact solver takes it: row by row from the top.
    veltrim::Region Walls() const;

    // The view's finished state in full, redrawn as the colour command asks for it, as a
    // PNG; false with the line that says why in error.
    bool WritePng(const std::string& path, std::string& error);

private:
    class TimedHost : public CHeadlessHost {
    public:
        using CHeadlessHost::CHeadlessHost;
        CDC* GetDC() override;
        Clock::time_point lastGetDC;
    };

    void Colour();

    const bool m_bGray;
    std::unique_ptr<CLatticeView> m_view;
    TimedHost m_host;
};
