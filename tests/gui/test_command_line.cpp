// SPDX-License-Identifier: GPL-3.0-or-later
// The window program's --help and --version, run as built with no display at all: they
// answer on standard output and end, without Qt looking for a screen.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifndef VELTRIM_APP
#error "VELTRIM_APP must name the built veltrim"
#endif

namespace {

struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class CommandLine : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Without a display, and without the offscreen platform these tests otherwise run on:
    // if the program tried to open its window, Qt would end it.
    // stdout_to: where standard output goes, as a shell redirection; by default a file read back.
    Outcome Exec(const std::string& args, std::string stdout_to = "")
    {
        if (stdout_to.empty())
            stdout_to = ">'" + (dir / "out").string() + "'";
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + std::string(VELTRIM_APP) +
                                "' " + args + " " + stdout_to + " 2>'" + (dir / "err").string() + "'";
        const int status = std::system(cmd.c_str());
        Outcome o;
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = ReadAll(dir / "out");
        o.err = ReadAll(dir / "err");
        return o;
    }

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("veltrim-command-line-" + std::to_string(::getpid()));
};

TEST_F(CommandLine, HelpAndVersionNeedNoDisplay)
{
    const std::string help = "Usage: veltrim [QT-OPTION]...\n";
    const std::string version = "veltrim 1.0.0.1 (Veltrim Version 1.0)\n";
    struct Case {
        const char* args;
        bool bHelp; // else the version, the whole output
    };
    // Qt's own arguments and ones it ignores may stand anywhere; help goes before version.
    const Case cases[] = {
        {"--help", true},
        {"-h", true},
        {"--version", false},
        {"-platform xcb --version", false},
        {"--frobnicate --version", false},
        {"--version --help", true},
    };
    for (const Case& c : cases) {
        const Outcome o = Exec(c.args);
        EXPECT_EQ(o.code, 0) << c.args << ": " << o.err;
        EXPECT_EQ(o.err, "") << c.args;
        if (c.bHelp)
            EXPECT_EQ(o.out.substr(0, help.size()), help) << c.args;
        else
            EXPECT_EQ(o.out, version) << c.args;
    }
}

TEST_F(CommandLine, OutputThatCannotBeWrittenFails)
{
    for (const char* args : {"--help", "--version"}) {
        const Outcome o = Exec(args, ">&-");
        EXPECT_EQ(o.code, 1) << args;
        EXPECT_EQ(o.err.rfind("veltrim: cannot write to standard output: ", 0), 0u) << args << ": " << o.err;
    }
}

TEST_F(CommandLine, ManualPageExplainsWhatHelpDoes)
{
    const std::string help = Exec("--help").out;
    const std::string manual = ReadAll(VELTRIM_APP_MANUAL);
    ASSERT_FALSE(manual.empty()) << VELTRIM_APP_MANUAL;
    EXPECT_NE(manual.find("\n.TH VELTRIM 1 "), std::string::npos) << "no title line";
    // Each option and variable has its entry in both, the manual's dashes escaped.
    struct Entry {
        const char* help;
        const char* manual;
    };
    const Entry entries[] = {
        {"\n  -h, --help ", "\n.BR \\-h \", \" \\-\\-help\n"},
        {"\n  --version ", "\n.B \\-\\-version\n"},
        {"\n  VELTRIM_THREADS ", "\n.B VELTRIM_THREADS\n"},
        {"\n  0  ", "\n.B 0\n"},
        {"\n  1  ", "\n.B 1\n"},
    };
    for (const Entry& e : entries) {
        EXPECT_NE(help.find(e.help), std::string::npos) << e.help;
        EXPECT_NE(manual.find(e.manual), std::string::npos) << e.manual;
    }
}

} // namespace
