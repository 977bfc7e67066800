// SPDX-License-Identifier: GPL-3.0-or-later
// The files one run writes, named in one list: every path is checked before the run
// starts, so a mistyped folder fails at once, and once it has ended every file is
// attempted, each failure a line of its own. A new output is one entry in the list
// (run_outputs.cpp) and the writer its run sets.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct OutputPaths;

struct RunOutput {
    std::string option; // as on the command line, "--json"
    std::string path;
};

// The outputs the options ask for, in the order they are written: the states before the
// report that names them.
std::vector<RunOutput> RunOutputsOf(const OutputPaths& paths);

class RunOutputs {
public:
    // Writes the output to path; false with a one-line reason (CannotWrite's, say).
    using Writer = std::function<bool(const std::string& path, std::string& error)>;

    explicit RunOutputs(const std::vector<RunOutput>& outputs);

    // Every path that cannot be written gets a line on standard error; false if any.
    bool Check() const;
    // When one of them is standard output, the run's lines go to standard error instead
    // (output_files.h); before anything is printed.
    void SetStandardOutputAside() const;
    bool Wanted(const std::string& option) const;
    // How the run writes one output once it has ended; an output without a writer is
    // not written (its run did not make it).
    void SetWriter(const std::string& option, Writer write);
    // Whether the output was written by WriteAll (so far).
    bool Written(const std::string& option) const;
    // The output as a report written to reportPath names it: relative to the report's
    // folder, once written to a file; empty when it went to standard output or was not
    // written (yet).
    std::string NamedFrom(const std::string& reportPath, const std::string& option) const;
    // Every output with a writer, in order, each failure a line on standard error: the
    // exit status, 0 or 1.
    int WriteAll();

private:
    struct Entry {
        RunOutput output;
        Writer write;
        bool bWritten = false;
    };
    Entry* Find(const std::string& option);
    const Entry* Find(const std::string& option) const;
    std::vector<Entry> m_entries;
};
