// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/batch_window.h"

#include "cli/png_file.h"
#include "cli/walls_import.h"
#include "view/bmp_walls.h"
#include "view/command_ids.h"
#include "view/lattice_view.h"


CDC* BatchWindow::TimedHost::GetDC()
{
    // The time is taken before the base class call, so the wait for the context itself is not
    // counted before it.
    lastGetDC = Clock::now();
    return CHeadlessHost::GetDC();
}

BatchWindow::BatchWindow(const CommonOptions& common, const IterationOptions& iteration)
    : m_bGray(common.bGray), m_view(std::make_unique<CLatticeView>()), m_host(*m_view)
{
    m_host.Create(iteration.cxClient, iteration.cyClient);
    // Without passes neither command is sent and the view keeps the side it was created with,
    // which Import and Walls then read.
    if (iteration.nPasses > 0) {
        m_view->DoCommand(SideCommand(common.nSide));
        m_view->DoCommand(EigenCommand(iteration.nEigen));
    }
    Colour();
}

// The host goes before the view it was made for.
BatchWindow::~BatchWindow() = default;

void BatchWindow::Colour()
{
    // The pending paint is delivered before returning, so that the window holds the new colours
    // when WritePng reads it.
    m_view->DoCommand(m_bGray ? ID_VIEW_GRAY : ID_VIEW_REDBLUE);
    m_host.DeliverPendingPaint();
}

bool BatchWindow::Import(const std::string& potential, std::string& message)
{
    // The BMP is loaded for the side the view has now, so any change of side has to come before
    // the import.
    const int n = m_view->m_nSide;
    const std::optional<veltrim::Region> region = LoadRegion(potential, n, message);
    if (!region)
        return false;
    // The view keeps its cells [column][row].
    auto walls = std::make_unique<WallMap>();
    walls->side = n;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            walls->cell[c][r] = region->IsWall(r, c) ? CELL_WALL : CELL_FREE;
    m_view->ApplyWallMap(*walls);
    m_host.DeliverPendingPaint();
    return true;
}

veltrim::Region BatchWindow::Walls() const
{
    const int n = m_view->m_nSide;
    veltrim::Region region(n);
    // The inverse of Import: row r, column c comes from m_cell[c][r], and any cell value other
    // than CELL_WALL counts as free.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            region.SetWall(r, c, m_view->m_cell[c][r] == CELL_WALL);
    return region;
}

bool BatchWindow::WritePng(const std::string& path, std::string& error)
{
    Colour();
    return WritePngFile(m_host.Window(), path, error);
}
