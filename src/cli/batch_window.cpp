// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/batch_window.h"

#include "cli/png_file.h"
#include "cli/walls_import.h"
#include "view/bmp_walls.h"
#include "view/command_ids.h"
#include "view/lattice_view.h"

using namespace veltrim::detail;

CDC* BatchWindow::TimedHost::GetDC()
{
    lastGetDC = Clock::now();
    return CHeadlessHost::GetDC();
}

BatchWindow::BatchWindow(const CommonOptions& common, const IterationOptions& iteration)
    : m_bGray(common.bGray), m_view(std::make_unique<CLatticeView>()), m_host(*m_view)
{
    m_host.Create(iteration.cxClient, iteration.cyClient);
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
    m_view->DoCommand(m_bGray ? ID_VIEW_GRAY : ID_VIEW_REDBLUE);
    m_host.DeliverPendingPaint();
}

bool BatchWindow::Import(const std::string& potential, std::string& message)
{
    auto walls = std::make_unique<WallMap>();
    BmpFacts facts;
    const BmpResult result = LoadBmpWalls(potential, m_view->m_nSide, *walls, &facts);
    if (ImportRefused(result, facts, potential, message))
        return false;
    m_view->ApplyWallMap(*walls);
    m_host.DeliverPendingPaint();
    return true;
}

LatticeWalls BatchWindow::Walls() const
{
    const int n = m_view->m_nSide;
    LatticeWalls walls;
    walls.side = n;
    walls.wall.resize(std::size_t(n) * n);
    // The view keeps its cells [column][row].
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            walls.wall[std::size_t(r) * n + c] = m_view->m_cell[c][r] == CELL_WALL;
    return walls;
}

bool BatchWindow::WritePng(const std::string& path, std::string& error)
{
    Colour();
    return WritePngFile(m_host.Window(), path, error);
}
