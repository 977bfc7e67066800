// SPDX-License-Identifier: GPL-3.0-or-later
// Saving what the window holds: the walls as a 24-bit BMP that the import reads back to
// the same lattice, and the result picture as PNG. A file is written whole or not at all;
// a failure says where and why, and changes nothing.
#include <cerrno>
#include <cstring>
#include <string>

#include "display/canvas.h"
#include "io/atomic_file.h"
#include "platform/png.h"
#include "view/bmp_walls.h"
#include "view/bmp_writer.h"
#include "view/lattice_view.h"

using namespace veltrim::detail;

namespace {

std::string SaveFailedMessage(const std::string& path, const std::string& reason)
{
    return path + " の\n保存に失敗しました。\n" + reason;
}

} // namespace

bool CLatticeView::ChooseSavePath(const SaveFileRequest& request, std::string& path)
{
    CHost* pHost = Host();
    if (!pHost || !pHost->ChooseSaveFile(request, path))
        return false;
    if (path.empty()) {
        MessageBox(kBmpNoFileName);
        return false;
    }
    return true;
}

bool CLatticeView::WriteSavedFile(const std::string& path, std::string_view bytes)
{
    std::string reason;
    if (WriteFileAtomically(path, {bytes}, reason))
        return true;
    MessageBox(SaveFailedMessage(path, reason));
    return false;
}

void CLatticeView::OnSavePotential()
{
    std::string path;
    if (!ChooseSavePath({"24bit BMPファイル(*.bmp)|*.bmp||", "bmp"}, path))
        return;
    WriteSavedFile(path, EncodeBmpWalls(m_cell, m_nSide));
}

void CLatticeView::OnSaveResults()
{
    std::string path;
    if (!ChooseSavePath({"PNGファイル(*.png)|*.png||", "png"}, path))
        return;
    // The result area as the window shows it (after a stop, the pass before the last
    // one until the window is next painted), drawn on a picture of its own: all 900 x 600
    // pixels whatever the window's size, and the off-screen canvas is left alone.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap picture;
    picture.CreateCompatibleBitmap(&dc, CANVAS_WIDTH, CANVAS_HEIGHT);
    CBitmap* pOld = dc.SelectObject(&picture);
    DrawShownPicture(&dc);
    dc.SelectObject(pOld);
    std::string bytes;
    if (!EncodePng(picture.Surface(), bytes)) {
        MessageBox(SaveFailedMessage(path, std::strerror(ENOMEM)));
        return;
    }
    WriteSavedFile(path, bytes);
}
