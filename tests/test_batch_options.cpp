// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch's line read into its options: the one mode it asks for, and each value in
// the struct of the mode that reads it. The words of the refusals are the batch tests'.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run_outputs.h"

namespace {

// The line split at spaces (no value here holds one), as the shell hands it over.
bool Parse(const std::string& line, BatchOptions& opt, std::string& error)
{
    // The program's name takes argv[0], as in a real call, so the options start at index 1.
    std::vector<std::string> words = {"veltrim-batch"};
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    // The pointers are taken only once all words are in place: a later push_back could reallocate
    // the vector and leave them dangling. They point into the strings of words, which therefore
    // has to outlive the call below.
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    // C's argv ends with a null pointer that argc does not count, so argv holds one entry more
    // than the words.size() passed on.
    argv.push_back(nullptr);
    return ParseBatchOptions(int(words.size()), argv.data(), opt, error);
}

// For lines that must be accepted. A refusal is recorded with the line and its message, but the
// options are returned all the same, because gtest's ASSERT macros cannot be used in a function
// that returns a value. The checks in the caller then still run.
BatchOptions Parsed(const std::string& line)
{
    BatchOptions opt;
    std::string error;
    EXPECT_TRUE(Parse(line, opt, error)) << line << ": " << error;
    return opt;
}

TEST(BatchOptions, TheLineAsksForOneMode)
{
    // The less obvious rows: --exact together with --passes is still the exact mode, --help wins
    // over a line that is otherwise incomplete, and --version is accepted even beside an option
    // that does not exist.
    const struct {
        const char* line;
        BatchMode mode;
    } cases[] = {
        {"--side 30 --eigen 5 --passes 3", BatchMode::Iterate},
        {"--exact --side 40 --eigen 6", BatchMode::Exact},
        {"--exact --side 30 --eigen 3 --passes 2", BatchMode::Exact},
        {"--exact --side 60 --below 400", BatchMode::Exact},
        {"--merge a.json b.json", BatchMode::Merge},
        {"--evolve --side 40 --packet 0.25,0.5,12,0,0.08 --time 0.04 --frames 8", BatchMode::Evolve},
        {"--butterfly b.png --side 20", BatchMode::Butterfly},
        {"--help", BatchMode::Help},
        {"--side 32 --help", BatchMode::Help},
        {"--version --frobnicate", BatchMode::Version},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parsed(c.line).mode, c.mode) << c.line;
}

// K lowest, below an energy or a slice, each its own kind with its own numbers; a range
// after the passes keeps the passes' K apart from it.
TEST(BatchOptions, TheExactQuestionIsAKindOfItsOwn)
{
    // A row fills every column, but the loop compares a number only where the question gives it a
    // meaning. The last row's 3 states, for instance, are not compared, since its question is a
    // slice; its 3 is checked as the passes' K instead.
    const struct {
        const char* line;
        ExactQuestion question;
        int states, passes, passesEigen;
        double from, below;
    } cases[] = {
        {"--exact --side 40 --eigen 6", ExactQuestion::Lowest, 6, 0, 6, 0.0, 0.0},
        {"--exact --side 30 --eigen 10 --passes 2", ExactQuestion::Lowest, 10, 2, 10, 0.0, 0.0},
        {"--exact --side 60 --below 400", ExactQuestion::Below, 0, 0, 0, 0.0, 400.0},
        {"--exact --side 30 --below -1", ExactQuestion::Below, 0, 0, 0, 0.0, -1.0},
        {"--exact --side 60 --slice 90 222.5", ExactQuestion::Slice, 0, 0, 0, 90.0, 222.5},
        {"--exact --side 30 --eigen 3 --passes 2 --slice 1 5", ExactQuestion::Slice, 3, 2, 3, 1.0, 5.0},
    };
    for (const auto& c : cases) {
        const BatchOptions opt = Parsed(c.line);
        EXPECT_EQ(opt.exact.question, c.question) << c.line;
        // Range() has to be true for both Below and Slice, the two questions whose number of
        // levels is not given in advance.
        EXPECT_EQ(opt.exact.Range(), c.question != ExactQuestion::Lowest) << c.line;
        if (c.question == ExactQuestion::Lowest) {
            EXPECT_EQ(opt.exact.nStates, c.states) << c.line;
        }
        if (c.question == ExactQuestion::Slice) {
            EXPECT_EQ(opt.exact.from, c.from) << c.line;
        }
        // The upper end is shared by both kinds of range: --below 400 stores 400 here, and --slice
        // 90 222.5 stores 222.5, with 90 in from.
        if (c.question != ExactQuestion::Lowest) {
            EXPECT_EQ(opt.exact.below, c.below) << c.line;
        }
        // Compared for every row, so a line without --passes must leave the count at 0.
        EXPECT_EQ(opt.iteration.nPasses, c.passes) << c.line;
        // Without passes the iteration's K has no reader, so it is left unchecked: the first row
        // lists 6 there and is skipped.
        if (c.passes > 0) {
            EXPECT_EQ(opt.iteration.nEigen, c.passesEigen) << c.line;
        }
    }
}

TEST(BatchOptions, WhatEveryRunTakesAndTheWindow)
{
    const BatchOptions opt = Parsed("--side 31 --eigen 3 --passes 2 --color gray --threads 3 --timing --potential w.bmp"
                                    " --client 950x650 --png p.png --vectors v.npy --json -");
    // Each value differs from the default checked further down, so an option that was parsed but
    // not stored would show.
    EXPECT_EQ(opt.common.nSide, 31);
    EXPECT_EQ(opt.common.nThreads, 3);
    EXPECT_TRUE(opt.common.bTiming);
    EXPECT_TRUE(opt.common.bGray);
    EXPECT_EQ(opt.common.potential, "w.bmp");
    EXPECT_EQ(opt.common.outputs.png, "p.png");
    EXPECT_EQ(opt.common.outputs.vectors, "v.npy");
    // A lone "-" is taken as the value of --json and kept as it is, not mistaken for an option.
    EXPECT_EQ(opt.common.outputs.json, "-");
    EXPECT_EQ(opt.iteration.cxClient, 950);
    EXPECT_EQ(opt.iteration.cyClient, 650);

    // Without the options, their defaults.
    const BatchOptions plain = Parsed("--side 30 --eigen 3 --passes 2");
    // The 0 stands for no --threads given.
    EXPECT_EQ(plain.common.nThreads, 0);
    EXPECT_FALSE(plain.common.bTiming);
    EXPECT_FALSE(plain.common.bGray);
    EXPECT_EQ(plain.common.potential, "");
    EXPECT_EQ(plain.iteration.cxClient, 1000);
    EXPECT_EQ(plain.iteration.cyClient, 700);
}

TEST(BatchOptions, APotentialAndItsUnits)
{
    // Lengths are stored in metres, so 20nm becomes 2e-8. Without the options the length is 0 and
    // the mass 1. The third row gives a picture and an expression together, and both are kept; its
    // "-x" is a value although it starts with a minus sign.
    const struct {
        const char* line;
        const char* expression;
        const char* picture;
        double vMax, length, mass;
    } cases[] = {
        {"--exact --side 40 --eigen 3 --field-expr 100*x --length 20nm --mass 0.067", "100*x", "", 0.0, 2e-8, 0.067},
        {"--exact --side 40 --eigen 3 --field f.png --field-max 50", "", "f.png", 50.0, 0.0, 1.0},
        {"--exact --side 40 --eigen 3 --field f.png --field-max 5 --field-expr -x --length=10nm", "-x", "f.png", 5.0,
         1e-8, 1.0},
        {"--evolve --side 40 --start s.npy --time 1 --frames 2 --field-expr 3", "3", "", 0.0, 0.0, 1.0},
        {"--exact --side 40 --eigen 3", "", "", 0.0, 0.0, 1.0},
    };
    for (const auto& c : cases) {
        const FieldOptions field = Parsed(c.line).field;
        EXPECT_EQ(field.expression, c.expression) << c.line;
        EXPECT_EQ(field.picture, c.picture) << c.line;
        // Dereferencing the C strings tests their first character, so the right side is true when
        // either the expression or the picture is not empty.
        EXPECT_EQ(field.Any(), *c.expression || *c.picture) << c.line;
        EXPECT_EQ(field.vMax, c.vMax) << c.line;
        // Turning nanometres into metres may round in the last bits, so the length is compared to
        // within a few units in the last place, while the other numbers are compared exactly.
        EXPECT_DOUBLE_EQ(field.length, c.length) << c.line;
        EXPECT_EQ(field.mass, c.mass) << c.line;
    }
}

TEST(BatchOptions, TheMotionStartsFromAPacketOrAState)
{
    // The five numbers of --packet are read in the order x0, y0, kx, ky, sigma. A negative ky
    // inside the list and a negative time are both accepted.
    const BatchOptions packet =
        Parsed("--evolve --side 40 --packet 0.25,0.5,12,-3,0.08 --time -0.04 --frames 8 --movie m.gif");
    EXPECT_TRUE(packet.evolve.bPacket);
    EXPECT_EQ(packet.evolve.packet.x0, 0.25);
    EXPECT_EQ(packet.evolve.packet.y0, 0.5);
    EXPECT_EQ(packet.evolve.packet.kx, 12.0);
    EXPECT_EQ(packet.evolve.packet.ky, -3.0);
    EXPECT_EQ(packet.evolve.packet.sigma, 0.08);
    EXPECT_EQ(packet.evolve.time, -0.04);
    EXPECT_EQ(packet.evolve.nFrames, 8);
    EXPECT_EQ(packet.evolve.start, "");
    EXPECT_EQ(packet.common.outputs.movie, "m.gif");

    const BatchOptions state = Parsed("--evolve --side 40 --start s.npy --time 1 --frames 2 --frames-npy f.npy");
    // bPacket tells the two starts apart: here it is false and start holds the path, while for a
    // packet start stays empty.
    EXPECT_FALSE(state.evolve.bPacket);
    EXPECT_EQ(state.evolve.start, "s.npy");
    EXPECT_EQ(state.common.outputs.framesNpy, "f.npy");
}

TEST(BatchOptions, AMergeTakesItsReportsInTheirOrder)
{
    // The reports are given out of alphabetical order on purpose for the comparison below: a
    // parser that sorted them would fail it.
    const BatchOptions opt = Parsed("--merge c.json a.json b.json --json m.json --vectors m.npy");
    EXPECT_EQ(opt.merge.reports, (std::vector<std::string>{"c.json", "a.json", "b.json"}));
    EXPECT_EQ(opt.common.outputs.json, "m.json");
    EXPECT_EQ(opt.common.outputs.vectors, "m.npy");
    // A merge without --verify needs no --side, so the side keeps its 0.
    EXPECT_EQ(opt.common.nSide, 0);
}

// The tubes in the order given, each --flux-tube one more; a tube may start with a minus
// sign and still be a value (it is then refused for lying outside the square).
TEST(BatchOptions, TheButterflyTakesItsTubesAndSteps)
{
    // The two tubes use both spellings of an option's value, as the next word and after an equals
    // sign, with another option between them. Both have to land in the same list.
    const BatchOptions opt =
        Parsed("--butterfly b.png --side 20 --flux-tube 0.5,0.5,0.25 --flux-steps 50 --flux-tube=0,1,-3 --json b.json");
    EXPECT_EQ(opt.mode, BatchMode::Butterfly);
    EXPECT_EQ(opt.common.outputs.butterfly, "b.png");
    EXPECT_EQ(opt.common.outputs.json, "b.json");
    EXPECT_EQ(opt.butterfly.steps, 50);
    // An ASSERT, since the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(opt.magnetic.tubes.size(), 2u);
    EXPECT_EQ(opt.magnetic.tubes[0].x, 0.5);
    EXPECT_EQ(opt.magnetic.tubes[0].y, 0.5);
    EXPECT_EQ(opt.magnetic.tubes[0].flux, 0.25);
    EXPECT_EQ(opt.magnetic.tubes[1].x, 0.0);
    EXPECT_EQ(opt.magnetic.tubes[1].y, 1.0);
    EXPECT_EQ(opt.magnetic.tubes[1].flux, -3.0);
    // 200 is the number of steps when --flux-steps is not given.
    EXPECT_EQ(Parsed("--butterfly b.png --side 20").butterfly.steps, 200);

    // Reused for both refused lines, since only the message is read after a refusal.
    BatchOptions bad;
    std::string error;
    EXPECT_FALSE(Parse("--butterfly b.png --side 20 --flux-tube -0.1,0.5,1", bad, error));
    // rfind with position 0 can match only at the start, so this checks how the message begins and
    // leaves its ending open.
    EXPECT_EQ(error.rfind("--flux-tube must lie in the unit square", 0), 0u) << error;
    // Every other option is still refused twice.
    EXPECT_FALSE(Parse("--butterfly b.png --side 20 --flux-steps 5 --flux-steps 6", bad, error));
    EXPECT_EQ(error, "--flux-steps is given twice");
}

// A count is a whole number as written: one with a point or an exponent is told so, apart
// from a value that is no number and from a whole number out of range.
TEST(BatchOptions, ACountIsAWholeNumber)
{
    // Three kinds of refusal, each with its own words: a number not written as a whole one (50.0
    // and 5e0, although their values are whole), a word that is no number, and a whole number
    // outside the limits. 99999999999 does not fit a 32-bit int, yet the message must repeat it
    // digit for digit.
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"--exact --side 50.0 --eigen 3", "--side needs a whole number, not '50.0'"},
        {"--exact --side 40 --eigen 5e0", "--eigen needs a whole number, not '5e0'"},
        {"--side 30 --eigen 3 --passes 2 --threads 2.0", "--threads needs a whole number, not '2.0'"},
        {"--side 30 --eigen 3 --passes 1e3", "--passes needs a whole number, not '1e3'"},
        {"--evolve --side 40 --packet 0.25,0.5,12,0,0.08 --time 0.04 --frames 8.5",
         "--frames needs a whole number, not '8.5'"},
        {"--exact --side fifty --eigen 3", "--side needs a number, not 'fifty'"},
        {"--exact --side -50 --eigen 3", "--side must be from 3 to 2048 with --exact, not -50"},
        {"--exact --side 99999999999 --eigen 3", "--side must be from 3 to 2048 with --exact, not 99999999999"},
    };
    for (const auto& c : cases) {
        // Fresh for each line, so no message or value carries over from the case before.
        BatchOptions opt;
        std::string error;
        EXPECT_FALSE(Parse(c.line, opt, error)) << c.line;
        EXPECT_EQ(error, c.says) << c.line;
    }
}

// --memory takes a positive whole number with its binary unit, and only with --exact.
TEST(BatchOptions, AMemoryBudgetHasItsBinaryUnit)
{
    // The units are powers of 1024 in either case of letter: 4G and 4096M are both 4 x 2^30 bytes,
    // and 512k is 524288. Refused are a missing unit, a unit of two letters, a zero, a sign, a
    // fraction, a unit without a number and anything after the unit. 99999999999999T is about 1.1
    // x 10^26 bytes, more than 64 bits can count.
    const struct {
        const char* size;
        std::size_t bytes; // 0: refused
    } cases[] = {
        {"4G", std::size_t(4) << 30}, {"4096M", std::size_t(4) << 30}, {"512k", std::size_t(512) << 10},
        {"1T", std::size_t(1) << 40}, {"3m", std::size_t(3) << 20},    {"4", 0},
        {"4GB", 0},                   {"0G", 0},                       {"-1G", 0},
        {"1.5G", 0},                  {"G", 0},                        {"+4G", 0},
        {"99999999999999T", 0},       {"4g4", 0},                      {"16E", 0},
    };
    for (const auto& c : cases) {
        // Joined by an equals sign, so that a size such as -1G is surely read as this option's
        // value.
        const std::string line = std::string("--exact --side 40 --eigen 6 --memory=") + c.size;
        BatchOptions opt;
        std::string error;
        // 0 can mark the refused rows because no accepted size is 0: 0G is itself among the
        // refusals.
        if (c.bytes) {
            ASSERT_TRUE(Parse(line, opt, error)) << line << ": " << error;
            EXPECT_EQ(opt.exact.memoryBytes, c.bytes) << line;
        } else {
            EXPECT_FALSE(Parse(line, opt, error)) << line;
            EXPECT_EQ(error.rfind("--memory needs a size such as 4G or 4096M", 0), 0u) << line << ": " << error;
        }
    }
    // Without the option the budget stays 0, a value that no accepted --memory can give.
    EXPECT_EQ(Parsed("--exact --side 40 --eigen 6").exact.memoryBytes, 0u);
    // One line for each of three other modes, complete but for the misplaced option. Only the
    // option's name is looked for, as the wording is left open here.
    for (const char* line : {"--side 30 --eigen 3 --passes 2 --memory 4G",
                             "--evolve --side 40 --packet 0.25,0.5,12,0,0.08 --time 0.04 --frames 8 --memory 4G",
                             "--merge a.json --memory 4G"}) {
        BatchOptions opt;
        std::string error;
        EXPECT_FALSE(Parse(line, opt, error)) << line;
        EXPECT_NE(error.find("--memory"), std::string::npos) << line << ": " << error;
    }
}

// --png draws a panel for each state: up to 64, and never for a range, whose count is
// known only once it is solved. The limit is told, not lifted.
TEST(BatchOptions, ThePictureTakesOnePanelAStateUpTo64)
{
    // 64 and 65 stand on either side of the limit. The ranges are refused however few levels they
    // might hold, and their message names the option that was used, --below or --slice.
    const struct {
        const char* line;
        const char* says; // empty: taken
    } cases[] = {
        {"--exact --side 30 --eigen 64 --png x.png", ""},
        {"--exact --side 30 --eigen 10 --passes 3 --png x.png", ""},
        {"--exact --side 30 --eigen 65 --png x.png", "--png draws one panel a state, at most 64; --vectors writes any number"},
        {"--exact --side 30 --below 9 --png x.png",
         "--png draws one panel a state, at most 64, and --below finds any number: ask for --eigen K up to 64, or "
         "write them with --vectors"},
        {"--exact --side 30 --slice 1 9 --png x.png",
         "--png draws one panel a state, at most 64, and --slice finds any number: ask for --eigen K up to 64, or "
         "write them with --vectors"},
    };
    for (const auto& c : cases) {
        BatchOptions opt;
        std::string error;
        // An empty text stands for acceptance, so the result of Parse must equal whether the text
        // is empty. The next line then also requires that an accepted line leaves the error empty.
        EXPECT_EQ(Parse(c.line, opt, error), *c.says == '\0') << c.line;
        EXPECT_EQ(error, c.says) << c.line;
    }
}

// A report names the files written before it, so it comes last; the states come before
// it, and only what was asked for is written.
TEST(RunOutputs, TheReportIsWrittenAfterTheFilesItNames)
{
    // Every path is set, with the report first, so the order found below comes from RunOutputsOf
    // and not from the order of these assignments.
    OutputPaths all;
    all.json = "r.json";
    all.movie = "m.gif";
    all.framesNpy = "f.npy";
    all.png = "p.png";
    all.statistics = "s.png";
    all.vectors = "v.npy";
    all.potentialOut = "v0.npy";
    std::vector<std::string> order;
    for (const RunOutput& o : RunOutputsOf(all))
        order.push_back(o.option);
    // The full list is compared, so a new kind of output among these paths, or a changed place,
    // has to be entered here; --json must stay last.
    EXPECT_EQ(order, (std::vector<std::string>{"--potential-out", "--vectors", "--statistics", "--png", "--frames-npy",
                                               "--movie", "--json"}));

    // Paths left empty must give no entry, and the report must still follow the states although it
    // is set first. Its "-" is passed on unchanged as the path.
    OutputPaths some;
    some.json = "-";
    some.vectors = "v.npy";
    const std::vector<RunOutput> two = RunOutputsOf(some);
    // Stops the test here if the count is wrong, before the elements are indexed.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].option, "--vectors");
    EXPECT_EQ(two[0].path, "v.npy");
    EXPECT_EQ(two[1].option, "--json");
    EXPECT_EQ(two[1].path, "-");
}

} // namespace
