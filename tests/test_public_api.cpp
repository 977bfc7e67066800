// SPDX-License-Identifier: GPL-3.0-or-later
// The library as a user's program sees it, through its public headers alone: the same
// numbers as veltrim-batch prints for the same question, the empty square's closed form,
// and every refusal as an Error with its cause.
#include <veltrim/veltrim.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <numbers>

#include "support/batch_run.h"
#include "support/npy_file.h"

namespace {

// Puts a question to the library in this process and to the batch program through Exec, then
// compares the two answers number by number. The program's side comes back as lines on its output,
// as a JSON report and as .npy arrays; the files go to the fixture's directory and are read only
// after the exit code has been checked. These comparisons use exact equality, so a change of
// arithmetic or rounding on one side alone shows up here. Two tests run no program: one holds the
// solver against a closed form, the other collects refusals.
const std::string kShapes = VELTRIM_SHAPES;

class PublicApi : public BatchRun {
protected:
    PublicApi() : BatchRun("veltrim-api-") {}
    // Reads r.json afresh at each call, so it gives the report of the last run that wrote it. Text
    // that does not parse yields an empty object whose values read as 0, false or empty, so a bad
    // report shows as failed comparisons rather than a crash.
    QJsonObject Report() { return QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(dir / "r.json"))).object(); }
};

// A question as the library takes it and as veltrim-batch takes it, on the same lattice.
struct Case {
    const char* name;
    // A function rather than a Region, so nothing is built until the loop reaches the case, and a
    // picture that fails to load is reported under that case's name.
    std::function<veltrim::Region()> region;
    veltrim::Question question;
    std::string args;
};

TEST_F(PublicApi, GivesTheNumbersOfTheCommandLine)
{
    const std::string disc = kShapes + "/disc.bmp";
    const std::string formula = "2000*((x-0.5)^2+(y-0.5)^2)";
    // The region and question on one side and the argument string on the other state the same
    // thing twice, so a side, count or bound must be changed in both. The lambdas hold disc and
    // formula by reference, which works because both outlive the array.
    const Case cases[] = {
        {"lowest of a picture", [&] { return veltrim::Region::FromBmp(disc, 60); }, veltrim::Question::Lowest(12),
         "--side 60 --eigen 12 --potential " + disc},
        {"sliced lowest", [&] { return veltrim::Region::FromBmp(disc, 50); }, veltrim::Question::Lowest(90),
         "--side 50 --eigen 90 --potential " + disc},
        {"below, with a formula",
         [&] {
             veltrim::Region r(40);
             r.AddFieldFormula(formula);
             return r;
         },
         veltrim::Question::Below(400), "--side 40 --below 400 --field-expr '" + formula + "'"},
        {"between", [] { return veltrim::Region(45); }, veltrim::Question::Between(20, 60), "--side 45 --slice 20 60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const veltrim::Spectrum s = veltrim::Solve(c.region(), c.question);
        // Each case writes to the same two file names, so the report and the vectors have to be
        // read before the next case runs.
        const Outcome o = Exec("--exact " + c.args + " --json " + (dir / "r.json").string() + " --vectors " +
                               (dir / "v.npy").string());
        ASSERT_EQ(o.code, 0) << o.err;
        // No tolerance: the printed decimals must carry enough digits to give back the identical
        // doubles.
        EXPECT_EQ(Numbers(Lines(o.out).back(), "exact"), s.energies);
        EXPECT_EQ(NpyDoubles(dir / "v.npy"), s.states);
        const QJsonObject exact = Report()["exact"].toObject();
        const QJsonObject cert = exact["certificate"].toObject();
        EXPECT_EQ(cert["shift"].toDouble(), s.certificate.shift);
        EXPECT_EQ(cert["count_below"].toInt(), s.certificate.countBelow);
        EXPECT_EQ(cert["levels_below"].toInt(), s.certificate.levelsBelow);
        EXPECT_TRUE(s.certificate.holds);
        EXPECT_EQ(cert["margin"].toDouble(), s.certificate.margin);
        EXPECT_EQ(cert["level_copies"].toInt(), s.certificate.levelCopies);
        const QJsonObject range = exact["range"].toObject();
        EXPECT_EQ(range["below"].toDouble(), s.range.below);
        EXPECT_EQ(range["count_below"].toInt(), s.range.countBelow);
        EXPECT_EQ(range["count_from"].toInt(), s.range.countFrom);
        EXPECT_EQ(range["complete"].toBool(), s.range.complete);
        EXPECT_EQ(exact["slices"].toArray().size(), qsizetype(s.slices.size()));
        // The region is built a second time here, so its hash must depend on the walls alone and
        // not on the object that was solved.
        EXPECT_EQ(exact["walls_hash"].toString().toStdString(), c.region().WallsHash());
    }
}

// The empty square's levels are known in closed form, with their copies: m^2 + n^2 in the
// continuum, here the lattice's own 4 - 2 cos(pi m/(N+1)) - 2 cos(pi n/(N+1)).
TEST_F(PublicApi, FindsTheEmptySquaresLevelsWithEveryCopy)
{
    const int n = 30, k = 40;
    std::vector<double> truth;
    // All 900 pairs are kept, (a, b) and (b, a) as separate entries, because the solver must
    // return each copy of a level. Dividing by n + 1 = 31 puts the zeros of the sine waves one
    // step outside the grid on either side.
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b)
            truth.push_back(veltrim::EnergyOfLambda(
                4 - 2 * std::cos(std::numbers::pi * a / (n + 1)) - 2 * std::cos(std::numbers::pi * b / (n + 1)), n));
    std::sort(truth.begin(), truth.end());
    const veltrim::Spectrum s = veltrim::Solve(veltrim::Region(n), veltrim::Question::Lowest(k));
    ASSERT_GE(s.energies.size(), std::size_t(k));
    // Runs over what was returned, not over k, so levels beyond the 40 asked for would be checked
    // too. The tolerance is relative because the energies grow along the list.
    for (std::size_t i = 0; i < s.energies.size(); ++i)
        EXPECT_NEAR(s.energies[i], truth[i], 1e-9 * truth[i]) << i;
    EXPECT_TRUE(s.certificate.holds);
    // The 40th level is one of a pair (a, b) and (b, a): its copy lies past K, and the
    // certificate's shift lies above both.
    ASSERT_NEAR(truth[k - 1], truth[k], 1e-12 * truth[k]);
    // Levels 40 and 41 are the two copies. One is inside the answer, so one lies beyond it, and
    // the count below the shift is 40 + 1 = 41.
    EXPECT_EQ(s.certificate.levelCopies, 2);
    EXPECT_EQ(s.certificate.copiesBeyond, 1);
    EXPECT_EQ(s.certificate.countBelow, k + 1);
    // Every state has unit length.
    for (int i = 0; i < int(s.energies.size()); ++i) {
        // A plain sum of squares, with no factor for the cell's area: the states are unit vectors
        // over the n * n cells.
        double sum = 0;
        for (int c = 0; c < n * n; ++c)
            sum += s.State(i)[c] * s.State(i)[c];
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }
}

TEST_F(PublicApi, RefusesWithTheCauseAndChangesNothing)
{
    using veltrim::Cause;
    std::vector<std::uint8_t> allWalls(25, 1);
    // The sizes sit right at the limits: a side of 5 has 25 cells, so 24 wall entries are one
    // short and 26 states are one too many. Between(5, 5) is empty because its upper bound is
    // excluded.
    const struct {
        const char* name;
        std::function<void()> call;
        Cause cause;
    } cases[] = {
        {"side too small", [] { veltrim::Region r(2); }, Cause::BadSide},
        {"side too large", [] { veltrim::Region r(4096); }, Cause::BadSide},
        {"walls not square", [] { veltrim::Region r(5, std::vector<std::uint8_t>(24)); }, Cause::BadWalls},
        {"no state asked for", [] { veltrim::Solve(veltrim::Region(5), veltrim::Question::Lowest(0)); },
         Cause::BadQuestion},
        {"more states than cells", [] { veltrim::Solve(veltrim::Region(5), veltrim::Question::Lowest(26)); },
         Cause::TooManyStates},
        {"all walls", [&] { veltrim::Solve(veltrim::Region(5, allWalls), veltrim::Question::Lowest(1)); },
         Cause::NoFreeCell},
        {"empty range", [] { veltrim::Solve(veltrim::Region(5), veltrim::Question::Between(5, 5)); },
         Cause::BadQuestion},
        {"missing picture", [] { veltrim::Region::FromBmp("/nonexistent/x.bmp", 10); }, Cause::BmpRefused},
        {"packet in a wall", [&] { veltrim::MakePacket(veltrim::Region(5, allWalls), {}); }, Cause::BadPacket},
        {"packet outside", [] { veltrim::MakePacket(veltrim::Region(5), {1.5, 0.5, 0, 0, 0.1}); },
         Cause::BadPacket},
        {"nothing to move", [] { veltrim::Motion m(veltrim::Region(5), veltrim::WaveFunction(25)); },
         Cause::BadState},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // Reached only when the call returned normally. An exception of another type is not
            // caught here and fails the whole test.
            ADD_FAILURE() << "no error";
        } catch (const veltrim::Error& e) {
            EXPECT_EQ(e.WhatCause(), c.cause) << e.what();
            EXPECT_EQ(veltrim::Describe(e), e.what());
        }
    }
    // A formula that cannot be read leaves the potential as it was.
    veltrim::Region r(8);
    // A potential that varies from cell to cell comes first, so a refused formula that cleared it
    // or added part of itself would show. "x+" fails as text, while "1/0" reads well and fails by
    // its value.
    r.AddFieldFormula("x");
    const std::vector<double> before = r.Field();
    EXPECT_THROW(r.AddFieldFormula("x+"), veltrim::Error);
    EXPECT_THROW(r.AddFieldFormula("1/0"), veltrim::Error);
    EXPECT_EQ(r.Field(), before);
}

TEST_F(PublicApi, SaysWhyAPictureIsRefusedInTheCommandLinesWords)
{
    const std::string path = (dir / "short.bmp").string();
    // Only the two signature bytes of a BMP, with no header after them. The temporary stream
    // closes at the end of the statement, so the file is complete before the program opens it.
    std::ofstream(path) << "BM";
    const Outcome o = Exec("--exact --side 10 --eigen 1 --potential " + path);
    ASSERT_EQ(o.code, 1);
    try {
        veltrim::Region::FromBmp(path, 10);
        ADD_FAILURE() << "no error";
    } catch (const veltrim::Error& e) {
        // Compares the whole error output, so an extra line or another prefix would fail as well.
        EXPECT_EQ("veltrim-batch: " + veltrim::Describe(e) + "\n", o.err);
    }
}

TEST_F(PublicApi, MovesAPacketAsTheCommandLineDoes)
{
    // The command below repeats these values as text; change both together. Six frames of 0.03 / 6
    // = 0.005 follow the start state, which makes seven states to compare.
    const int n = 40, frames = 6;
    const double time = 0.03;
    const veltrim::Region region(n);
    veltrim::Motion motion(region, veltrim::MakePacket(region, {0.3, 0.5, 20, 0, 0.05}));
    const Outcome o = Exec("--evolve --side 40 --packet 0.3,0.5,20,0,0.05 --time 0.03 --frames 6 --frames-npy " +
                           (dir / "f.npy").string());
    ASSERT_EQ(o.code, 0) << o.err;
    const std::vector<double> file = NpyDoubles(dir / "f.npy");
    const std::vector<std::string> lines = Lines(o.out);
    for (int k = 0; k <= frames; ++k) {
        // Frame 0 is the packet before any step.
        if (k > 0)
            motion.Advance(time / frames);
        const veltrim::WaveFunction psi = motion.State();
        for (int c = 0; c < n * n; ++c) {
            // The file holds real and imaginary parts in turn, frame after frame. Frame 1, cell 0
            // is at (1 * 1600 + 0) * 2 = 3200, its imaginary part at 3201.
            ASSERT_EQ(psi[c].real(), file[(std::size_t(k) * n * n + c) * 2]) << k;
            ASSERT_EQ(psi[c].imag(), file[(std::size_t(k) * n * n + c) * 2 + 1]) << k;
        }
        const veltrim::Observables m = motion.Measure();
        // Line k of the output belongs to frame k. The number at index 0 is not compared.
        const std::vector<double> printed = Numbers(lines[k], std::to_string(k));
        EXPECT_EQ(printed[1], m.norm);
        EXPECT_EQ(printed[2], m.energy);
        EXPECT_EQ(printed[3], m.x);
        EXPECT_EQ(printed[4], m.y);
    }
}

TEST_F(PublicApi, GivesTheStatisticsOfTheReport)
{
    const std::string stadium = kShapes + "/quarter-stadium.bmp";
    const veltrim::Region region = veltrim::Region::FromBmp(stadium, 80);
    veltrim::SolveOptions levelsOnly;
    // The statistics are drawn from the levels alone, so the states need not be computed.
    levelsOnly.vectors = false;
    const veltrim::Statistics st =
        veltrim::LevelStatisticsOf(veltrim::Solve(region, veltrim::Question::Lowest(200), levelsOnly), region);
    const Outcome o = Exec("--exact --side 80 --eigen 200 --potential " + stadium + " --json " +
                           (dir / "r.json").string() + " --statistics " + (dir / "s.png").string());
    ASSERT_EQ(o.code, 0) << o.err;
    const QJsonObject json = Report()["statistics"].toObject();
    EXPECT_EQ(json["levels"].toInt(), st.levels);
    EXPECT_EQ(json["brody"].toDouble(), st.brody);
    EXPECT_EQ(json["brody_error"].toDouble(), st.brodyError);
    EXPECT_EQ(json["zero_spacings"].toInt(), st.zeroSpacings);
    EXPECT_EQ(json["spacing_ratio"].toDouble(), st.spacingRatio);
    EXPECT_EQ(json["spacing_ratio_error"].toDouble(), st.spacingRatioError);
    EXPECT_EQ(json["spacing_ratios"].toInt(), st.spacingRatios);
    // Only a magnetic field breaks time reversal; the walls alone never do.
    EXPECT_FALSE(st.magnetic);
    EXPECT_EQ(json["weyl"].toObject()["area"].toDouble(), st.area);
    EXPECT_EQ(json["weyl"].toObject()["cut"].toDouble(), st.cut);
    // Both arguments describe the same empty square, so the refusal cannot come from a region that
    // differs from the spectrum's.
    EXPECT_THROW(veltrim::LevelStatisticsOf(veltrim::Solve(veltrim::Region(10), veltrim::Question::Between(5, 30)),
                                            veltrim::Region(10)),
                 veltrim::Error);
}

} // namespace
