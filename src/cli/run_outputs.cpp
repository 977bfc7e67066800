// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/run_outputs.h"

#include <cstdio>

#include "cli/options.h"
#include "veltrim/formats.h"

using veltrim::IsStandardOutput;

// Turns the output paths given as options into a list, then checks, writes and answers for its
// entries. RunOutputsOf drops empty paths, and the order of its table is the order WriteAll keeps.
// Writers are set by option name between construction and WriteAll. Each entry's bWritten flag,
// set as its writer returns, is what Written and NamedFrom read, so a later writer such as the
// report's can name the earlier files.
std::vector<RunOutput> RunOutputsOf(const OutputPaths& paths)
{
    const RunOutput all[] = {
        {"--potential-out", paths.potentialOut},
        {"--vectors", paths.vectors},
        {"--statistics", paths.statistics},
        {"--png", paths.png},
        {"--frames-npy", paths.framesNpy},
        {"--movie", paths.movie},
        {"--butterfly", paths.butterfly},
        {"--json", paths.json},
    };
    std::vector<RunOutput> out;
    for (const RunOutput& o : all)
        if (!o.path.empty())
            out.push_back(o);
    return out;
}

RunOutputs::RunOutputs(const std::vector<RunOutput>& outputs)
{
    for (const RunOutput& o : outputs)
        m_entries.push_back({o, nullptr, false});
}

bool RunOutputs::Check() const
{
    // The loop goes on after a problem, so one run shows all the bad paths.
    bool ok = true;
    for (const Entry& e : m_entries)
        if (const std::string problem = veltrim::OutputPathProblem(e.output.path); !problem.empty()) {
            std::fprintf(stderr, "veltrim-batch: %s\n", problem.c_str());
            ok = false;
        }
    return ok;
}

void RunOutputs::SetStandardOutputAside() const
{
    for (const Entry& e : m_entries)
        if (IsStandardOutput(e.output.path))
            veltrim::SetStandardOutputAside();
}

RunOutputs::Entry* RunOutputs::Find(const std::string& option)
{
    for (Entry& e : m_entries)
        if (e.output.option == option)
            return &e;
    return nullptr;
}

const RunOutputs::Entry* RunOutputs::Find(const std::string& option) const
{
    for (const Entry& e : m_entries)
        if (e.output.option == option)
            return &e;
    return nullptr;
}

bool RunOutputs::Wanted(const std::string& option) const
{
    return Find(option) != nullptr;
}

void RunOutputs::SetWriter(const std::string& option, Writer write)
{
    // An option that was not asked for has no entry, and its writer is dropped without a word, so
    // callers need not ask Wanted first.
    if (Entry* e = Find(option))
        e->write = std::move(write);
}

bool RunOutputs::Written(const std::string& option) const
{
    const Entry* e = Find(option);
    return e && e->bWritten;
}

std::string RunOutputs::NamedFrom(const std::string& reportPath, const std::string& option) const
{
    const Entry* e = Find(option);
    if (!e || !e->bWritten || IsStandardOutput(e->output.path))
        return std::string();
    return veltrim::PathFrom(reportPath, e->output.path);
}

int RunOutputs::WriteAll()
{
    int status = 0;
    for (Entry& e : m_entries) {
        // A second call tries again only what failed, since written entries are skipped; entries
        // without a writer leave the status at 0.
        if (!e.write || e.bWritten)
            continue;
        std::string error;
        e.bWritten = e.write(e.output.path, error);
        if (!e.bWritten) {
            std::fprintf(stderr, "veltrim-batch: %s\n", error.c_str());
            status = 1;
        }
    }
    std::fflush(stderr);
    return status;
}
