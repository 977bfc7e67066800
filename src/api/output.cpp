// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/atomic_file.h"
#include "io/error_text.h"
#include "io/output_files.h"
#include "io/report_paths.h"
#include "io/temp_files.h"
#include "veltrim/error.h"
#include "veltrim/formats.h"

namespace veltrim {

// Gives the library's callers the output and path helpers of the io code. Most functions pass
// their arguments straight on; WriteOutput also chooses between standard output and a named file.
// Its pieces go out in the order given, as one continuous run of bytes, and an error number other
// than zero becomes an Error.
bool IsStandardOutput(const std::string& path)
{
    return detail::IsStandardOutput(path);
}

void SetStandardOutputAside()
{
    detail::SetStandardOutputAside();
}

void WriteOutput(const std::string& path, std::initializer_list<std::string_view> pieces)
{
    const bool bStandard = detail::IsStandardOutput(path);
    int err = 0;
    if (bStandard) {
        // After the first failure the remaining pieces are skipped, so err keeps the number of the
        // write that failed.
        for (std::string_view bytes : pieces)
            if (!err)
                err = detail::WriteAllTo(detail::StandardOutputFd(), bytes);
    } else {
        err = detail::WriteOutputFile(path, pieces);
    }
    // The error number travels twice, as words in the detail and as the Error's value.
    if (err)
        throw Error(Cause::CannotWrite, detail::EnglishErrorText(err), bStandard ? "standard output" : path, err);
}

void RemoveUnfinishedOutputs() noexcept
{
    detail::RemoveTemporaryFiles();
}

std::string OutputPathProblem(const std::string& path)
{
    return detail::OutputPathProblem(path);
}

std::string PathFrom(const std::string& report, const std::string& file)
{
    return detail::PathFrom(report, file);
}

std::string PathBeside(const std::string& report, const std::string& named)
{
    return detail::PathBeside(report, named);
}

} // namespace veltrim
