// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch as a user runs it: its lines, its picture and its exit codes.
#include <gtest/gtest.h>

#include <QImage>

#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "view/command_ids.h"
#include "view/lattice_view.h"
#include "support/batch_run.h"

namespace fs = std::filesystem;

namespace {

class Batch : public BatchRun {
protected:
    Batch() : BatchRun("veltrim_batch_") {}

    // A 30 x 30 24-bit BMP, white with a black left third: walls in columns 0 ... 9.
    fs::path WriteBmp()
    {
        const int w = 30, h = 30, stride = (3 * w + 3) / 4 * 4;
        std::vector<unsigned char> b(54 + std::size_t(stride) * h, 0);
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b[at + i] = (unsigned char)(v >> (8 * i));
        };
        b[0] = 'B';
        b[1] = 'M';
        put32(2, std::uint32_t(b.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, w);
        put32(22, h);
        b[26] = 1;
        b[28] = 24;
        for (int y = 0; y < h; ++y)
            for (int x = 10; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    b[54 + std::size_t(y) * stride + 3 * x + c] = 255;
        const fs::path p = dir / "wall.bmp";
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return p;
    }
};

// The lines the same run gives in process, through the same view and host.
std::string InProcess(UINT side, UINT eigen, int nPasses, const std::string& potential)
{
    auto view = std::make_unique<CLatticeView>();
    CHeadlessHost host(*view);
    host.Create(1000, 700);
    view->DoCommand(side);
    view->DoCommand(eigen);
    if (!potential.empty()) {
        host.fileAnswers.push_back(potential);
        view->DoCommand(ID_FILE_LOAD_POTENTIAL);
    }
    std::string lines;
    auto line = [&](int pass) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d", pass);
        lines += buf;
        for (int e = 0; e < view->m_nEigen; ++e) {
            std::snprintf(buf, sizeof buf, " %.17g", view->m_energy[e]);
            lines += buf;
        }
        lines += "\n";
    };
    host.onPump = [&](int n) {
        line(n);
        if (n == nPasses - 1)
            view->DoCommand(ID_CALC_STOP);
    };
    view->DoCommand(ID_CALC_START);
    line(nPasses);
    return lines;
}

TEST_F(Batch, PrintsEveryRenderedPassAndThePicture)
{
    const fs::path png = dir / "run.png";
    const Outcome o = Exec("--side 31 --eigen 3 --passes 4 --color gray --client 950x650 --png '" + png.string() + "'");
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, InProcess(ID_GRID_31, ID_EIGEN_3, 4, ""));

    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 950);
    EXPECT_EQ(image.height(), 650);
    EXPECT_EQ(image.pixel(0, 0), qRgb(128, 128, 128));
    EXPECT_EQ(image.pixel(899, 599), qRgb(128, 128, 128));
    EXPECT_EQ(image.pixel(920, 640), qRgb(255, 255, 255));
    // The finished redraw has no progress bar and a gray panel 0; its label has ink.
    EXPECT_EQ(image.pixel(110, 580), qRgb(128, 128, 128));
    bool ink = false;
    for (int y = 190; y < 205; ++y)
        for (int x = 50; x < 110; ++x)
            ink = ink || image.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_TRUE(ink);
}

// A decimal-comma locale changes nothing: the same lines, points and all, and the same
// picture with the same labels.
TEST_F(Batch, SameLinesAndPictureInEveryLocale)
{
    Outcome o[2];
    QImage image[2];
    const char* locales[2] = {"C", "de_DE.UTF-8"};
    for (int i = 0; i < 2; ++i) {
        const fs::path png = dir / ("locale" + std::to_string(i) + ".png");
        o[i] = Exec("--side 30 --eigen 3 --passes 3 --png '" + png.string() + "'",
                    std::string("LANG=") + locales[i] + " LC_ALL=" + locales[i]);
        ASSERT_EQ(o[i].code, 0) << locales[i] << ": " << o[i].err;
        image[i] = QImage(QString::fromStdString(png.string()));
        ASSERT_FALSE(image[i].isNull());
    }
    EXPECT_EQ(o[1].out, o[0].out);
    EXPECT_EQ(o[0].out.find(','), std::string::npos);
    EXPECT_NE(o[0].out.find('.'), std::string::npos);
    EXPECT_TRUE(image[1] == image[0]) << "the labels in the picture differ";
}

TEST_F(Batch, LoadsThePotentialThroughTheView)
{
    const fs::path bmp = WriteBmp();
    const Outcome o = Exec("--side 30 --eigen 5 --passes 2 --potential '" + bmp.string() + "'");
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, InProcess(ID_GRID_30, ID_EIGEN_5, 2, bmp.string()));
    EXPECT_NE(o.out, InProcess(ID_GRID_30, ID_EIGEN_5, 2, ""));

    const fs::path missing = dir / "no such %s file.bmp";
    const Outcome bad = Exec("--side 30 --eigen 5 --passes 2 --potential '" + missing.string() + "'");
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.out, "");
    // One line for a script, in English, naming the file and why (the window's message
    // boxes say it their way).
    EXPECT_EQ(bad.err, "veltrim-batch: cannot import " + missing.string() + ": no such file\n");
}

// The thread count changes who computes, never what: the option and the variable alike.
TEST_F(Batch, EveryThreadCountPrintsTheSameLines)
{
    const std::string run = "--side 50 --eigen 5 --passes 300";
    const Outcome one = Exec(run + " --threads 1");
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 301);
    for (const auto& [args, env] : {std::pair<std::string, std::string>{run + " --threads 7", ""},
                                    {run, "VELTRIM_THREADS=3 "},
                                    {run + " --threads 2", "VELTRIM_THREADS=5 "}}) {
        const Outcome o = Exec(args, env);
        ASSERT_EQ(o.code, 0) << env << args << ": " << o.err;
        EXPECT_EQ(o.out, one.out) << env << args;
    }
}

TEST_F(Batch, BadInputIsAUsageError)
{
    for (const char* args : {"--side 32 --eigen 5 --passes 3", "--side 30 --eigen 4 --passes 3",
                             "--side 30 --eigen 5 --passes 0", "--side 30 --eigen 5 --passes 3x",
                             "--side 30 --eigen 5 --passes -1", "--side 30 --eigen 5 --passes",
                             "--eigen 5 --passes 3", "--side 30 --eigen 5 --passes 3 --frobnicate",
                             "--side 30 --eigen 5 --passes 3 --color blue",
                             "--side 30 --eigen 5 --passes 3 --client 0x600",
                             "--side 30 --eigen 5 --passes 3 --client 800", "--side %s%n --eigen 5 --passes 3",
                             "--side 30 --eigen 5 --passes 3 --threads 0", "--side 30 --eigen 5 --passes 3 --threads 65",
                             "--side 30 --eigen 5 --passes 3 --threads two",
                             "VELTRIM_THREADS=0 --side 30 --eigen 5 --passes 3"}) {
        // A leading NAME=value is the environment of the run.
        std::string line = args;
        std::string env;
        if (line.rfind("VELTRIM_", 0) == 0) {
            env = line.substr(0, line.find(' ') + 1);
            line = line.substr(env.size());
        }
        const Outcome o = Exec(line, env);
        EXPECT_EQ(o.code, 2) << args;
        EXPECT_EQ(o.out, "") << args;
        ASSERT_FALSE(o.err.empty()) << args;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << args << ": " << o.err;
    }
}

// The usual conventions of a command line, each fault named for what it is.
TEST_F(Batch, OptionsFollowTheUsualConventions)
{
    const Outcome spaced = Exec("--side 30 --eigen 3 --passes 2 --color gray");
    ASSERT_EQ(spaced.code, 0) << spaced.err;
    const Outcome joined = Exec("--side=30 --eigen=3 --passes=2 --color=gray");
    EXPECT_EQ(joined.code, 0) << joined.err;
    EXPECT_EQ(joined.out, spaced.out);
    EXPECT_EQ(Exec("-h").out, Exec("--help").out);

    const struct {
        const char* args;
        const char* says;
    } faults[] = {
        {"--side 30 --eigen 3 --passes 2 --side 31", "--side is given twice"},
        {"--side 30 --eigen 3 --passes 2 --exact --exact", "--exact is given twice"},
        {"--side thirty --eigen 3 --passes 2", "--side needs a number, not 'thirty'"},
        {"--side 30 --eigen 3 --passes 2.5", "--passes needs a whole number, not '2.5'"},
        {"--exact --side 50.0 --eigen 3", "--side needs a whole number, not '50.0'"},
        {"--side 30 --eigen 3 --passes 0", "--passes must be a whole number from 1 to 2147483647, not 0"},
        {"--side 32 --eigen 3 --passes 2", "--side must be one of 30, 31, 50, 51, 70, 71, not 32"},
        {"--exact --side 2 --eigen 3", "--side must be from 3 to 2048 with --exact, not 2"},
        {"--side 30 --eigen 3 --passes 2 --exact=yes", "--exact takes no value"},
        {"--side 30 --eigen 3 --passes 2 --threads=", "--threads needs a value"},
        // An empty value never takes the next argument for its own.
        {"--side 30 --eigen 3 --passes 2 --json= --threads=2", "--json needs a value"},
        {"--side 30 --eigen 3 --passes 2 --vectors= --json=run.json", "--vectors needs a value"},
        {"--side=30 --eigen= 3 --passes 2", "--eigen needs a value"},
        {"--exact --side 30 --slice= 1 2", "--slice needs a value"},
        {"--merge= a.json b.json", "--merge needs a value"},
        {"--side 30 --eigen 3 --passes 2 --field-expr= x", "--field-expr needs a value"},
        {"--side 30 --eigen 3 --passes 2 --client 800", "--client must be WxH"},
        {"--side 30 --eigen 3 --passes", "--passes needs a value"},
        {"--exact --side 30 --slice 1", "--slice needs two energies E0 E1"},
        {"--exact --side 30 --below=1e999", "--below needs an energy, not '1e999'"},
        {"--side 30 --eigen 3 --passes 2 extra", "unexpected argument 'extra'"},
        {"--side 30 --eigen 3 --passes 2 --sides 3", "unknown option '--sides'"},
    };
    for (const auto& f : faults) {
        const Outcome o = Exec(f.args);
        EXPECT_EQ(o.code, 2) << f.args;
        EXPECT_EQ(o.err.rfind(std::string("veltrim-batch: ") + f.says, 0), 0u) << f.args << ": " << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << f.args;
        // The fault, then where the options are explained: no synopsis of every option.
        const std::string hint = "; see veltrim-batch --help\n";
        EXPECT_EQ(o.err.substr(o.err.size() - std::min(o.err.size(), hint.size())), hint) << f.args;
        EXPECT_LT(o.err.size(), 160u) << o.err;
    }
    // A value is the argument after its option, whatever it starts with.
    const Outcome negative = Exec("--exact --side 30 --below -1");
    EXPECT_EQ(negative.code, 0) << negative.err;
    EXPECT_EQ(negative.out, "exact\n");
}

// Every option the front end takes, as --help and the manual page must explain it.
const char* const kOptions[] = {"--side", "--eigen", "--passes", "--potential", "--color",
                                "--png", "--client", "--threads", "--timing", "--help", "--version",
                                "--exact", "--json", "--vectors", "--below", "--slice", "--merge",
                                "--statistics", "--field-expr", "--field", "--field-max", "--potential-out",
                                "--length", "--mass", "--evolve", "--packet", "--start", "--time", "--frames",
                                "--movie", "--frames-npy", "--flux", "--tesla", "--flux-tube", "--butterfly",
                                "--flux-steps"};

TEST_F(Batch, HelpAndManualPageExplainEveryOption)
{
    const Outcome help = Exec("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: veltrim-batch", 0), 0u) << help.out;
    const std::string manual = ReadAll(VELTRIM_MANUAL);
    ASSERT_FALSE(manual.empty()) << VELTRIM_MANUAL;
    for (const char* option : kOptions) {
        // An option's own entry starts its line in the help text.
        EXPECT_NE(help.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
        // In the manual page its entry is a tagged paragraph, every dash escaped.
        std::string escaped;
        for (const char* p = option; *p; ++p)
            escaped += *p == '-' ? std::string("\\-") : std::string(1, *p);
        EXPECT_TRUE(manual.find("\n.B " + escaped) != std::string::npos ||
                    manual.find("\n.BI " + escaped) != std::string::npos)
            << option;
    }
    // The exit codes and the output line are explained in both.
    for (const char* text : {"0 ", "1 ", "2 "})
        EXPECT_NE(help.out.find(std::string("\n  ") + text), std::string::npos) << text;
    EXPECT_NE(help.out.find("p e0 e1 ... eK-1"), std::string::npos);
    for (const char* text : {".B 0", ".B 1", ".B 2", "p e0 e1"})
        EXPECT_NE(manual.find(text), std::string::npos) << text;
    // How a closed pipe and a stopping signal end a run, and the picture's limits.
    for (const char* text : {"SIGPIPE (141 in a shell)  the lines alone",
                             "SIGINT, SIGTERM, SIGHUP (130, 143, 129 in a shell)  the run was stopped",
                             "One panel a\n                      state, so at most 64 exact states"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    for (const char* text : {".B SIGPIPE", ".BR SIGINT \", \" SIGTERM \", \" SIGHUP", "One panel a state: at most 64"})
        EXPECT_NE(manual.find(text), std::string::npos) << text;
    // The line is read in order: an unknown option before --help is still a usage error;
    // a side is judged only once the whole line is read (--exact widens its range).
    EXPECT_EQ(Exec("--frobnicate --help").code, 2);
    EXPECT_EQ(Exec("--help --frobnicate").code, 0);
    EXPECT_EQ(Exec("--side 32 --help").code, 0);
}

TEST_F(Batch, EnergiesHaveADecimalPointInEveryLocale)
{
    // A locale that writes decimal commas, where the machine has one.
    locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0));
    if (!comma)
        GTEST_SKIP() << "no de_DE.UTF-8 locale here";
    freelocale(comma);
    const Outcome plain = Exec("--side 30 --eigen 3 --passes 2");
    const Outcome german = Exec("--side 30 --eigen 3 --passes 2", "LC_ALL=de_DE.UTF-8 ");
    ASSERT_EQ(plain.code, 0);
    ASSERT_EQ(german.code, 0) << german.err;
    EXPECT_EQ(german.out, plain.out);
    EXPECT_EQ(plain.out.find(','), std::string::npos) << plain.out;
}

TEST_F(Batch, VersionIsTheAboutBoxes)
{
    const Outcome o = Exec("--version");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "veltrim-batch 1.0.0.1 (Veltrim Version 1.0)\n");
    EXPECT_EQ(o.err, "");
}

} // namespace
