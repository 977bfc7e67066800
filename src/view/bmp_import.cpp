// SPDX-License-Identifier: GPL-3.0-or-later
// The potential import: the user picks a 24-bit BMP, and its sampled dark pixels become
// the walls of the current lattice. A file that cannot be read whole changes nothing.
#include <memory>
#include <string>

#include "view/bmp_walls.h"
#include "view/lattice_view.h"

void CLatticeView::OnLoadPotential()
{
    CHost* pHost = Host();
    if (!pHost)
        return;
    OpenFileRequest request;
    request.filter = "24bit BMPファイル(*.bmp)|*.bmp|全てのファイル(*.*)|*.*||";
    request.defaultSuffix = "bmp";
    request.mustExist = true;
    std::string path;
    if (!pHost->ChooseOpenFile(request, path))
        return;
    if (path.empty()) {
        MessageBox(kBmpNoFileName);
        return;
    }

    // The sampled map is large enough (20 KB) to keep off the stack of nested handlers.
    auto walls = std::make_unique<WallMap>();
    const BmpResult result = LoadBmpWalls(path, m_nSide, *walls);
    if (result != BmpResult::Ok) {
        MessageBox(BmpErrorMessage(result, path));
        return;
    }
    ApplyWallMap(*walls);
}

void CLatticeView::ApplyWallMap(const WallMap& walls)
{
    // Only the current N x N lattice is replaced; cells beyond it keep their values.
    for (int c = 0; c < m_nSide; ++c)
        for (int r = 0; r < m_nSide; ++r)
            m_cell[c][r] = walls.cell[c][r];
    m_bRedraw = 1;
    InvalidateAll();
}
