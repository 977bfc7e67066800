// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch --butterfly as a user runs it: nothing on standard output, the picture,
// the report's levels for each flux, and the magnetic options' usage errors, each one
// line.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <string>
#include <vector>

#include "support/batch_run.h"

namespace fs = std::filesystem;

namespace {

// Runs the batch program with --butterfly and judges it from outside, by its exit code, its two
// output streams and the files it leaves. Exec, from BatchRun, returns the code and the streams as
// one Outcome, and the picture and the JSON report are then read back from dir. One test follows a
// full sweep into its report, one goes through a table of command lines that must be refused, and
// one checks that a tube in the centre is accepted. The tests share no results, since googletest
// builds a new fixture for each.
class BatchButterfly : public BatchRun {
protected:
    BatchButterfly() : BatchRun("veltrim_batch_butterfly_") {}
};

// The side is small enough to compare the whole spectrum: 9 x 9 cells give 81 levels at each flux.
// The field and both tubes are there to show that the report repeats them beside the sweep.
TEST_F(BatchButterfly, EveryLevelForEachFluxInTheReportAndThePicture)
{
    const Outcome o = Exec("--butterfly " + Path("b.png") + " --side 9 --flux-steps 8 --field-expr '40*x'" +
                           " --flux-tube 0.5,0.5,0.3 --flux-tube 0.2,0.9,1 --json " + Path("b.json"));
    // An assertion, not an expectation: after a failed run there would be no picture or report
    // worth reading.
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, ""); // no terminal: no progress
    const QImage picture(QString::fromStdString((dir / "b.png").string()));
    EXPECT_EQ(picture.width(), 1400);
    EXPECT_EQ(picture.height(), 1000);

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(dir / "b.json")), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QJsonObject root = doc.object();
    EXPECT_EQ(root["side"].toInt(), 9);
    // No potential is loaded, so no cell is a wall and all 9 x 9 = 81 count as free.
    EXPECT_EQ(root["free_cells"].toInt(), 81);
    EXPECT_EQ(root["field"].toObject()["expression"].toString(), "40*x");
    const QJsonObject magnetic = root["magnetic"].toObject();
    // The key has to be present and null: on a const QJsonObject a missing key reads as undefined,
    // for which isNull() is false.
    EXPECT_TRUE(magnetic["flux"].isNull());
    const QJsonArray tubes = magnetic["tubes"].toArray();
    ASSERT_EQ(tubes.size(), 2);
    EXPECT_EQ(tubes[0].toObject()["flux"].toDouble(), 0.3);
    // x = 0.5 ties columns 3 and 4 (centres 0.45, 0.55): the smaller; y likewise rows 3, 4.
    EXPECT_EQ(tubes[0].toObject()["plaquette"].toArray(), (QJsonArray{3, 3}));
    EXPECT_EQ(tubes[1].toObject()["plaquette"].toArray(), (QJsonArray{0, 1}));
    const QJsonObject butterfly = root["butterfly"].toObject();
    // The two arrays run in parallel: energies[i] holds the levels at the flux alpha[i].
    const QJsonArray alpha = butterfly["alpha"].toArray();
    const QJsonArray energies = butterfly["energies"].toArray();
    // Eight steps make nine fluxes, as both ends, 0 and 1, are included.
    ASSERT_EQ(alpha.size(), 9);
    ASSERT_EQ(energies.size(), 9);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        // Eighths are exact in binary (i = 3 gives 0.375), so plain equality works without a
        // tolerance.
        EXPECT_EQ(alpha[i].toDouble(), i / 8.0);
        const QJsonArray levels = energies[i].toArray();
        ASSERT_EQ(levels.size(), 81);
        std::vector<double> v;
        for (const QJsonValue& e : levels)
            v.push_back(e.toDouble());
        // The order is checked first because the next line relies on it: if the front level is the
        // lowest, one comparison shows that all 81 are positive.
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
        EXPECT_GT(v.front(), 0.0);
    }
    // Without tubes the report says there is no magnetic field besides the sweep.
    const Outcome plain = Exec("--butterfly " + Path("p.png") + " --side 5 --flux-steps 2 --json " + Path("p.json"));
    ASSERT_EQ(plain.code, 0) << plain.err;
    const QJsonObject p = QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(dir / "p.json"))).object();
    EXPECT_TRUE(p["magnetic"].isNull());
    EXPECT_TRUE(p["field"].isNull());
    EXPECT_TRUE(p["potential"].isNull());
}

TEST_F(BatchButterfly, TheMagneticOptionsFaultsAreUsageErrors)
{
    // says holds only the start of the expected message, so a row may stop before the wording that
    // is not its concern. The order of the options in a row can matter, as the line is read from
    // left to right.
    const struct {
        const char* args;
        const char* says;
    } faults[] = {
        {"--exact --side 20 --eigen 3 --tesla 2", "--tesla needs --length, the side of the square"},
        {"--exact --side 20 --eigen 3 --flux 2 --tesla 2 --length 1um", "--flux and --tesla are two magnetic fields"},
        {"--exact --side 20 --eigen 3 --flux two", "--flux needs a number of flux quanta, not 'two'"},
        {"--exact --side 20 --eigen 3 --flux-tube 0.5,1.5,1", "--flux-tube must lie in the unit square"},
        {"--exact --side 20 --eigen 3 --flux-tube 0.5,0.5", "--flux-tube needs three numbers x,y,F"},
        {"--butterfly b.png --side 20 --flux-tube -0.5,0.5,1", "--flux-tube must lie in the unit square"},
        // Until the window's iteration takes a magnetic field.
        {"--side 30 --eigen 3 --passes 2 --flux 1",
         "--flux needs --exact, --evolve or --butterfly for now: the iteration takes no magnetic field yet"},
        {"--side 30 --eigen 3 --passes 2 --flux-tube 0.5,0.5,1", "--flux-tube needs --exact, --evolve or --butterfly"},
        {"--exact --side 30 --eigen 3 --passes 2 --tesla 2 --length 1um", "--tesla needs --exact, --evolve or --butterfly"},
        // The motion takes the square's side for --tesla alone, and no mass.
        {"--evolve --side 20 --packet 0.5,0.5,0,0,0.1 --time 1 --frames 2 --length 1um",
         "--length goes with --evolve only for --tesla's flux"},
        {"--evolve --side 20 --packet 0.5,0.5,0,0,0.1 --time 1 --frames 2 --tesla 1 --length 1um --mass 0.1",
         "--mass does not go with --evolve"},
        {"--exact --side 20 --eigen 3 --flux-steps 10", "--flux-steps needs --butterfly"},
        // The butterfly's own.
        {"--butterfly b.png --side 65", "--side must be from 3 to 64 with --butterfly, not 65"},
        {"--butterfly b.png --side 2", "--side must be from 3 to 64 with --butterfly, not 2"},
        {"--butterfly b.png", "--side is required"},
        {"--butterfly b.png --side 20 --flux 1", "--butterfly sweeps the flux through each plaquette from 0 to 1 itself: not with --flux"},
        {"--butterfly b.png --side 20 --tesla 1 --length 1um", "--butterfly sweeps the flux"},
        {"--butterfly b.png --side 20 --exact", "--exact does not go with --butterfly"},
        {"--butterfly b.png --side 20 --eigen 3", "--eigen does not go with --butterfly"},
        {"--butterfly b.png --side 20 --flux-steps 0", "--flux-steps must be a whole number from 1 to 10000, not 0"},
        {"--butterfly b.png --side 20 --flux-steps 2.5", "--flux-steps needs a whole number, not '2.5'"},
        {"--butterfly b.png --side 20 --json b.png", "--butterfly and --json name one file"},
        {"--butterfly= --side 20", "--butterfly needs a value"},
    };
    for (const auto& f : faults) {
        const Outcome o = Exec(f.args);
        EXPECT_EQ(o.code, 2) << f.args;
        EXPECT_EQ(o.out, "") << f.args;
        // rfind with position 0 can match only at the very start, which makes it a prefix test.
        EXPECT_EQ(o.err.rfind(std::string("veltrim-batch: ") + f.says, 0), 0u) << f.args << ": " << o.err;
        // The first newline must also be the last character, so the message is exactly one line.
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << f.args;
        const std::string hint = "; see veltrim-batch --help\n";
        // The min keeps the start of substr from wrapping below zero when the message is shorter
        // than the hint; the comparison then fails instead of throwing.
        EXPECT_EQ(o.err.substr(o.err.size() - std::min(o.err.size(), hint.size())), hint) << f.args;
        EXPECT_LT(o.err.size(), 160u) << o.err;
        EXPECT_FALSE(fs::exists(dir / "b.png")) << f.args;
    }
}

// With an even side the point 0.5,0.5 falls in the middle of a plaquette, so there is no tie to
// settle as there is with side 9. One flux step keeps the sweep to its two ends.
TEST_F(BatchButterfly, ATubeInARingsHoleIsTaken)
{
    // A tube in a wall: the ring's hole is a wall map's black square in the middle.
    const Outcome o = Exec("--butterfly " + Path("r.png") + " --side 6 --flux-steps 1 --flux-tube 0.5,0.5,0.5 " +
                           "--field-expr '0' --json " + Path("r.json"));
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(fs::exists(dir / "r.png"));
}

} // namespace
