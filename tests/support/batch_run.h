// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built veltrim-batch as a user does, in a folder of its own that the test
// removes again, and keeps its exit code, standard output and standard error.
#pragma once
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/folder_files.h"

#ifndef VELTRIM_BATCH
#error "VELTRIM_BATCH must name the built veltrim-batch"
#endif

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// The numbers of an output line after its tag ("exact 1.99 4.98 ..."), the tag checked.
inline std::vector<double> Numbers(const std::string& line, const std::string& tag)
{
    std::istringstream in(line);
    std::string first;
    in >> first;
    EXPECT_EQ(first, tag) << line;
    std::vector<double> v;
    std::string word;
    while (in >> word)
        v.push_back(std::strtod(word.c_str(), nullptr));
    return v;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class BatchRun : public ::testing::Test {
protected:
    explicit BatchRun(const char* folder)
        : dir(std::filesystem::temp_directory_path() / (folder + std::to_string(::getpid())))
    {
    }
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // env: assignments put before the command, such as a locale.
    Outcome Exec(const std::string& args, const std::string& env = "")
    {
        const std::string cmd = env + " '" + VELTRIM_BATCH + "' " + args + " >'" + (dir / "out").string() +
                                "' 2>'" + (dir / "err").string() + "'";
        const int status = std::system(cmd.c_str());
        Outcome o;
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = ReadAll(dir / "out");
        o.err = ReadAll(dir / "err");
        return o;
    }

    // A file of the test's folder, quoted for the shell. Built by appending: GCC 12 warns
    // wrongly about "'" + string.
    std::string Path(const std::string& name) const
    {
        std::string quoted = "'";
        quoted += (dir / name).string();
        quoted += "'";
        return quoted;
    }

    const std::filesystem::path dir;
};
