// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for veltrim-batch's command line: the input is its arguments, each
// ended by a NUL (as the kernel hands them over), read and checked by ParseBatchOptions.
// Only parsed: no mode runs and no file is written. A refusal names its reason.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args{"veltrim-batch"};
    std::string arg;
    for (std::size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += char(data[i]);
        }
    }
    if (!arg.empty() && args.size() < 64)
        args.push_back(arg);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    BatchOptions opt;
    std::string error;
    if (!ParseBatchOptions(int(args.size()), argv.data(), opt, error) && error.empty())
        std::abort();
    return 0;
}
