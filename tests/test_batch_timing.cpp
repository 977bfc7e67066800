// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch --exact --timing: the line of where the solve's time went, its counts
// against the solve's own, the report's "timing" with the same figures, and a report
// without --timing byte for byte what it was.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <regex>
#include <string>
#include <vector>

#include "support/batch_run.h"

namespace {

class BatchTiming : public BatchRun {
protected:
    BatchTiming() : BatchRun("veltrim_batch_timing_") {}

    std::string Json(const char* name) const
    {
        std::string quoted = " --json '";
        quoted += (dir / name).string();
        quoted += "'";
        return quoted;
    }
    QJsonObject Report(const char* name) const
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(dir / name))).object();
    }
};

// The stderr lines that start with prefix.
std::vector<std::string> LinesOf(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : Lines(text))
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

const std::regex kSplit("exact timing: analysis ([0-9.]+) factorisations ([0-9]+) ([0-9.]+) solves ([0-9]+) "
                        "([0-9.]+) orthogonalisation ([0-9.]+) certificate ([0-9.]+) write ([0-9.]+) slices "
                        "([0-9]+) peak ([0-9.]+)");
const std::regex kSolve("exact solve: ([0-9.]+) ms, ([0-9]+) solves, ([0-9]+) factorisations");

TEST_F(BatchTiming, TheSplitTellsTheSolvesStepsAndTheReportHoldsTheSame)
{
    struct Case {
        const char* name;
        std::string args;
        bool bSliced;
    };
    // The K lowest in one solve, and past 64 levels in slices side by side.
    const std::vector<Case> cases = {
        {"plain", "--exact --side 60 --eigen 4", false},
        {"sliced", "--exact --side 40 --eigen 90", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome timed = Exec(c.args + " --timing" + Json("timed.json"));
        ASSERT_EQ(timed.code, 0) << timed.err;
        const std::vector<std::string> split = LinesOf(timed.err, "exact timing:");
        const std::vector<std::string> solve = LinesOf(timed.err, "exact solve:");
        ASSERT_EQ(split.size(), 1u) << timed.err;
        ASSERT_EQ(solve.size(), 1u) << timed.err;
        std::smatch m, s;
        ASSERT_TRUE(std::regex_match(split[0], m, kSplit)) << split[0];
        ASSERT_TRUE(std::regex_match(solve[0], s, kSolve)) << solve[0];
        auto at = [&](int i) { return std::stod(m[i].str()); };
        const double wall = std::stod(s[1].str()) / 1000.0;
        // Every vector the eigensolver asked for was solved for, and the certificate's
        // factorisations are counted apart from the eigensolver's.
        EXPECT_EQ(m[4].str(), s[2].str());
        EXPECT_GT(std::stoi(m[2].str()), 0);
        EXPECT_LT(std::stoi(m[2].str()), std::stoi(s[3].str()));
        EXPECT_GT(at(7), 0.0);
        EXPECT_GT(at(10), 0.0);
        // One after the other on one thread, the steps fit in the solve's time: none is
        // counted twice.
        if (!c.bSliced) {
            EXPECT_LE(at(1) + at(3) + at(5) + at(6) + at(7), wall + 1e-3);
        }

        const QJsonObject report = Report("timed.json");
        const int slices = int(report["exact"].toObject()["slices"].toArray().size());
        EXPECT_EQ(std::stoi(m[9].str()), slices);
        EXPECT_EQ(slices > 0, c.bSliced);
        ASSERT_TRUE(report["timing"].isObject());
        const QJsonObject t = report["timing"].toObject();
        EXPECT_EQ(t.keys(), QStringList({"analysis", "certificate", "factorisations", "orthogonalisation", "peak",
                                         "slices", "solves", "write"}));
        for (const char* timed : {"factorisations", "solves"}) {
            const QJsonObject o = t[timed].toObject();
            EXPECT_EQ(o.keys(), QStringList({"count", "seconds"})) << timed;
            EXPECT_GE(o["seconds"].toDouble(-1), 0.0) << timed;
        }
        EXPECT_EQ(t["factorisations"].toObject()["count"].toInt(), std::stoi(m[2].str()));
        EXPECT_EQ(t["solves"].toObject()["count"].toInt(), std::stoi(m[4].str()));
        EXPECT_EQ(t["slices"].toInt(-1), slices);
        // The report is written before the line: its writing and peak are no later ones.
        EXPECT_LE(t["write"].toDouble(-1), at(8));
        EXPECT_GT(t["peak"].toDouble(), 0.0);
        EXPECT_LE(t["peak"].toDouble(), at(10) + 1e-3);
        // The line rounds to milliseconds what the report gives whole.
        for (const auto& [key, i] : {std::pair{"analysis", 1}, {"orthogonalisation", 6}, {"certificate", 7}})
            EXPECT_NEAR(t[key].toDouble(-1), at(i), 5.1e-4) << key;

        // Without --timing: no line, no key, and the report is the one with the timing
        // taken out, to the byte.
        const Outcome plain = Exec(c.args + Json("plain.json"));
        ASSERT_EQ(plain.code, 0) << plain.err;
        EXPECT_TRUE(LinesOf(plain.err, "exact timing:").empty()) << plain.err;
        EXPECT_EQ(plain.out, timed.out);
        QJsonObject without = report;
        without.remove("timing");
        EXPECT_EQ(ReadAll(dir / "plain.json"), QJsonDocument(without).toJson(QJsonDocument::Indented).toStdString());
    }
}

} // namespace
