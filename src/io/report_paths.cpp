// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/report_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace veltrim::detail {

// Translates file names between the current directory and a report's folder: PathFrom makes the
// relative name to store, PathBeside joins it to the folder again.
std::string PathFrom(const std::string& report, const std::string& file)
{
    const QDir folder = QFileInfo(QFile::decodeName(report.c_str())).absoluteDir();
    const QString absolute = QFileInfo(QFile::decodeName(file.c_str())).absoluteFilePath();
    return QFile::encodeName(folder.relativeFilePath(absolute)).toStdString();
}

std::string PathBeside(const std::string& report, const std::string& named)
{
    const QString name = QFile::decodeName(named.c_str());
    if (QFileInfo(name).isAbsolute())
        return named;
    const QDir folder = QFileInfo(QFile::decodeName(report.c_str())).absoluteDir();
    // With the report /d/s/r.json, "../v.npy" becomes /d/v.npy.
    return QFile::encodeName(QDir::cleanPath(folder.filePath(name))).toStdString();
}

} // namespace veltrim::detail
