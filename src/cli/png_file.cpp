// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/png_file.h"

#include "cli/batch_file.h"
#include "platform/png.h"

// The picture is encoded whole in memory first, so a failed encoding returns before WriteBatchFile
// is ever called for path.
bool WritePngFile(const CSurface& picture, const std::string& path, std::string& error)
{
    std::string bytes;
    if (!EncodePng(picture, bytes)) {
        error = "cannot write " + path + ": the picture cannot be encoded (not enough memory)";
        return false;
    }
    return WriteBatchFile(path, {bytes}, error);
}
