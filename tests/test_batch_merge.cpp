// SPDX-License-Identifier: GPL-3.0-or-later
// veltrim-batch --merge as a hostile report would try it: hand-edited slices, each with
// one fact broken, are refused naming the file and the fact; forgeries consistent in
// themselves merge, and --merge --verify refuses them on the lattice; its options.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/bmp_file.h"

namespace fs = std::filesystem;

namespace {

using Edit = std::function<void(QJsonObject& exact)>;

class BatchMerge : public BatchRun {
protected:
    BatchMerge() : BatchRun("veltrim_batch_merge_") {}


    // Three slices of one walled lattice, the first two with their states.
    void SetUp() override
    {
        BatchRun::SetUp();
        bmpfile::WriteFile((dir / "walls.bmp").string(), bmpfile::Picture(40, 40, [](int x, int y) {
                               return x < 9 || (x >= 24 && x < 28 && y >= 10 && y < 22) ? bmpfile::kBlack
                                                                                          : bmpfile::kWhite;
                           }));
        for (const auto& [name, range, vectors] :
             {std::tuple{"a", "--below 30", true}, {"b", "--slice 30 55", true}, {"c", "--slice 55 70", false}}) {
            std::string args = Lattice() + " --exact " + range + " --json " + Path(std::string(name) + ".json");
            if (vectors)
                args += " --vectors " + Path(std::string(name) + ".npy");
            const Outcome o = Exec(args);
            ASSERT_EQ(o.code, 0) << args << ": " << o.err;
        }
    }

    std::string Lattice() const { return "--side 40 --potential " + Path("walls.bmp") + " --field-expr '30*y'"; }

    QJsonObject Read(const std::string& name) const
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(dir / name))).object();
    }

    // b.json edited into forged.json, beside it so that it names b.npy as b.json does.
    void Forge(const Edit& edit)
    {
        QJsonObject root = Read("b.json");
        QJsonObject exact = root["exact"].toObject();
        edit(exact);
        root["exact"] = exact;
        std::ofstream(dir / "forged.json") << QJsonDocument(root).toJson().toStdString();
    }

    Outcome Merge(const std::string& middle, const std::string& more = "")
    {
        return Exec("--merge " + Path("a.json") + " " + Path(middle) + " " + Path("c.json") + " --json " +
                    Path("merged.json") + more);
    }
};

// An edit that sets exact.object.key.
Edit Put(const char* object, const char* key, const QJsonValue& value)
{
    return [=](QJsonObject& exact) {
        QJsonObject o = exact[object].toObject();
        o[key] = value;
        exact[object] = o;
    };
}

QJsonArray Set(QJsonArray a, int i, double v)
{
    a[i] = v;
    return a;
}

// Every count of a report moved by delta, so that it still agrees with itself.
void ShiftCounts(QJsonObject& exact, int delta, bool bFrom)
{
    QJsonObject range = exact["range"].toObject(), cert = exact["certificate"].toObject();
    for (const char* key : {"count_from", "count_below"})
        if (bFrom || std::string(key) == "count_below")
            range[key] = range[key].toInt() + delta;
    for (const char* key : {"count_below", "levels_below"})
        cert[key] = cert[key].toInt() + delta;
    QJsonArray slices = exact["slices"].toArray();
    for (int i = 0; i < slices.size(); ++i) {
        QJsonObject s = slices[i].toObject();
        const bool bLast = i + 1 == slices.size();
        if (bFrom)
            s["count_from"] = s["count_from"].toInt() + delta;
        if (bFrom || bLast)
            s["count_below"] = s["count_below"].toInt() + delta;
        if (!bFrom && bLast)
            s["levels"] = s["levels"].toInt() + delta;
        slices[i] = s;
    }
    exact["range"] = range;
    exact["certificate"] = cert;
    exact["slices"] = slices;
}

TEST_F(BatchMerge, AReportThatDoesNotProveItselfIsRefusedNamingItsFileAndTheFact)
{
    const QJsonObject b = Read("b.json")["exact"].toObject();
    const int n = b["energies"].toArray().size();
    ASSERT_GE(n, 3);
    // The energy unit of side 40: energies and eigenvalues edited together.
    const double unit = 41.0 * 41.0 / (M_PI * M_PI);
    const auto level = [unit](QJsonObject& x, int i, double energy) {
        x["energies"] = Set(x["energies"].toArray(), i, energy);
        x["eigenvalues"] = Set(x["eigenvalues"].toArray(), i, energy / unit);
    };
    const struct {
        const char* name;
        Edit edit;
        std::string says;
    } cases[] = {
        {"holds false", Put("certificate", "holds", false), "forged.json holds no certified answer"},
        {"count_below 999", Put("certificate", "count_below", 999),
         "forged.json does not prove itself: its certificate counts 999 levels below its shift"},
        {"an energy above the range", [&](QJsonObject& x) { level(x, n - 1, 56.0); },
         "forged.json does not prove itself: level " + std::to_string(n - 1) + ", 56, lies outside its range [30, 55)"},
        {"an energy below the range", [&](QJsonObject& x) { level(x, 0, 29.0); }, "lies outside its range [30, 55)"},
        {"unsorted", [&](QJsonObject& x) { level(x, 0, x["energies"].toArray()[2].toDouble()); },
         "forged.json does not prove itself: its energies are not ascending: level 1"},
        {"energies shifted by 1",
         [](QJsonObject& x) {
             QJsonArray e = x["energies"].toArray();
             for (int i = 0; i < e.size(); ++i)
                 e[i] = e[i].toDouble() + 1.0;
             x["energies"] = e;
         },
         "forged.json does not prove itself: level 0's energy"},
        {"range.below moved", Put("range", "below", 56.0),
         "forged.json does not prove itself: its certificate's shift 55 is not the end of its range [30, 56)"},
        {"range counts off the energies", [](QJsonObject& x) { ShiftCounts(x, 1, false); },
         "forged.json does not prove itself: it lists " + std::to_string(n) + " levels"},
        {"a list that is not one", [](QJsonObject& x) { x["residuals"] = "none"; },
         "forged.json does not prove itself: it lists"},
        {"other walls", [](QJsonObject& x) { x["walls_hash"] = "0123456789abcdef"; },
         "forged.json and " + (dir / "a.json").string() + " are slices of different lattices"},
        {"a magnetic field", [](QJsonObject& x) { x["magnetic_hash"] = "0123456789abcdef"; },
         "forged.json and " + (dir / "a.json").string() +
             " are slices of different lattices: its magnetic field is not the lowest slice's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forge(c.edit);
        const Outcome o = Merge("forged.json");
        EXPECT_EQ(o.code, 1);
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_FALSE(fs::exists(dir / "merged.json"));
    }
}

TEST_F(BatchMerge, OnlyVerifyRefusesAForgeryConsistentInItself)
{
    // The real slices: merged alone and verified, the same levels and the same report but
    // for its verification.
    ASSERT_EQ(Merge("b.json").code, 0);
    const QJsonObject plain = Read("merged.json");
    const Outcome real = Merge("b.json", " --verify " + Lattice() + " --threads 2");
    ASSERT_EQ(real.code, 0) << real.err;
    QJsonObject verified = Read("merged.json");
    QJsonObject exact = verified["exact"].toObject();
    const QJsonObject v = exact["verification"].toObject();
    exact.remove("verification");
    verified["exact"] = exact;
    EXPECT_EQ(verified, plain);
    EXPECT_EQ(v["cuts"].toInt(), 3);
    const int na = Read("a.json")["exact"].toObject()["energies"].toArray().size();
    const int nb = Read("b.json")["exact"].toObject()["energies"].toArray().size();
    const int nc = Read("c.json")["exact"].toObject()["energies"].toArray().size();
    // c.json has no states: its levels are unverified, its counts are not.
    EXPECT_EQ(v["levels_checked"].toInt(), na + nb);
    ASSERT_EQ(v["unverified"].toArray().size(), nc);
    EXPECT_EQ(v["unverified"].toArray()[0].toInt(), na + nb);
    EXPECT_LT(v["largest_residual"].toDouble(), 1e-8);

    const struct {
        const char* name;
        Edit edit;
        const char* says;
    } cases[] = {
        // The level's state stays in b.npy, which the report now no longer names.
        {"a level removed",
         [](QJsonObject& x) {
             for (const char* key : {"energies", "eigenvalues", "residuals"}) {
                 QJsonArray a = x[key].toArray();
                 a.removeAt(1);
                 x[key] = a;
             }
             x["vectors"] = QJsonValue::Null;
             ShiftCounts(x, -1, false);
         },
         "levels lie below 55 by inertia, the slice says"},
        {"a level moved inside its slice",
         [](QJsonObject& x) {
             const QJsonArray e = x["energies"].toArray(), l = x["eigenvalues"].toArray();
             const double to = 0.5 * (e[1].toDouble() + e[2].toDouble());
             x["energies"] = Set(e, 1, to);
             x["eigenvalues"] = Set(l, 1, l[1].toDouble() * to / e[1].toDouble());
         },
         "does not hold up on its lattice: level 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Forge(c.edit);
        QJsonObject forged = Read("forged.json");
        if (c.name == std::string("a level removed")) {
            // The slice above counts from one level fewer too.
            QJsonObject top = Read("c.json");
            QJsonObject x = top["exact"].toObject();
            ShiftCounts(x, -1, true);
            top["exact"] = x;
            std::ofstream(dir / "c-forged.json") << QJsonDocument(top).toJson().toStdString();
        } else {
            fs::copy_file(dir / "c.json", dir / "c-forged.json", fs::copy_options::overwrite_existing);
        }
        const std::string reports = "--merge " + Path("a.json") + " " + Path("forged.json") + " " + Path("c-forged.json");
        const Outcome merged = Exec(reports + " --json " + Path("merged.json"));
        EXPECT_EQ(merged.code, 0) << merged.err;
        EXPECT_TRUE(Read("merged.json")["exact"].toObject()["certificate"].toObject()["holds"].toBool());
        fs::remove(dir / "merged.json");
        const Outcome o = Exec(reports + " --verify " + Lattice() + " --json " + Path("merged.json"));
        EXPECT_EQ(o.code, 1);
        EXPECT_NE(o.err.find("forged.json"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
        EXPECT_FALSE(fs::exists(dir / "merged.json"));
    }

    // Another lattice than the slices'.
    const Outcome other = Merge("b.json", " --verify --side 40 --potential " + Path("walls.bmp"));
    EXPECT_EQ(other.code, 1);
    EXPECT_NE(other.err.find("a.json is not of the lattice of --side, --potential and the potentials given: its "
                             "potential is not the region's"),
              std::string::npos)
        << other.err;
}

// Slices in one magnetic field carry complex states: their .npy files are complex128, and
// so is the merge's, their states one after the other; a slice whose .npy is float64 is
// refused, and so is proving them again on a lattice without their magnetic field.
TEST_F(BatchMerge, SlicesOfAMagneticFieldMergeTheirComplexStates)
{
    // a and b made over as slices of one magnetic field, each state's values turned into
    // complex ones of their own.
    std::string data;
    for (const char* name : {"a", "b"}) {
        QJsonObject root = Read(std::string(name) + ".json");
        QJsonObject exact = root["exact"].toObject();
        exact["magnetic_hash"] = "00112233445566ff";
        exact["vectors"] = QString::fromStdString(std::string(name) + "-c.npy");
        root["exact"] = exact;
        std::ofstream(dir / (std::string(name) + "-c.json")) << QJsonDocument(root).toJson().toStdString();
        const std::string real = ReadAll(dir / (std::string(name) + ".npy"));
        const std::size_t at = real.find('\n') + 1; // the header ends with its newline
        const std::size_t values = (real.size() - at) / sizeof(double);
        std::string pairs(values * 2 * sizeof(double), '\0');
        for (std::size_t k = 0; k < values; ++k) {
            double v = 0.0;
            std::memcpy(&v, real.data() + at + k * sizeof(double), sizeof v);
            const double re = v * 0.6, im = v * -0.8 + 1e-3 * double(k % 7);
            std::memcpy(pairs.data() + 16 * k, &re, sizeof re);
            std::memcpy(pairs.data() + 16 * k + 8, &im, sizeof im);
        }
        std::string header = real.substr(0, at);
        // One letter more in the type, one space less of the padding: the length stays.
        header.replace(header.find("'<f8'"), 5, "'<c16'");
        header.erase(header.size() - 2, 1);
        std::ofstream(dir / (std::string(name) + "-c.npy"), std::ios::binary) << header << pairs;
        data += pairs;
    }
    const std::string reports = "--merge " + Path("a-c.json") + " " + Path("b-c.json");
    const Outcome merged = Exec(reports + " --json " + Path("m.json") + " --vectors " + Path("m.npy"));
    ASSERT_EQ(merged.code, 0) << merged.err;
    const std::string npy = ReadAll(dir / "m.npy");
    EXPECT_NE(npy.find("'descr': '<c16'"), std::string::npos);
    ASSERT_GT(npy.size(), data.size());
    EXPECT_EQ(npy.substr(npy.size() - data.size()), data);
    EXPECT_EQ(Read("m.json")["exact"].toObject()["magnetic_hash"].toString(), "00112233445566ff");

    // b's states left float64 beside a magnetic field's report.
    QJsonObject root = Read("b-c.json");
    QJsonObject exact = root["exact"].toObject();
    exact["vectors"] = "b.npy";
    root["exact"] = exact;
    std::ofstream(dir / "b-real.json") << QJsonDocument(root).toJson().toStdString();
    const Outcome real = Exec("--merge " + Path("a-c.json") + " " + Path("b-real.json") + " --vectors " + Path("r.npy"));
    EXPECT_EQ(real.code, 1);
    EXPECT_NE(real.err.find("not a complex128 array"), std::string::npos) << real.err;
    EXPECT_FALSE(fs::exists(dir / "r.npy"));

    const Outcome verify = Exec(reports + " --verify " + Lattice());
    EXPECT_EQ(verify.code, 1);
    EXPECT_NE(verify.err.find("a-c.json is not of the lattice of --side, --potential and the potentials given: it is "
                              "of a magnetic field, the region has none"),
              std::string::npos)
        << verify.err;
}

// Slices solved in a magnetic field, merged and proved again on their lattice with the
// same field: the counts from complex factorisations, the complex states' residuals. The
// same slices against another field, or with one complex value of a state changed, are
// refused.
TEST_F(BatchMerge, SlicesSolvedInAMagneticFieldAreProvedAgainInIt)
{
    // Given in tesla, as --merge --verify takes it too.
    const std::string field = " --tesla 0.5 --length 0.2um --flux-tube 0.7,0.4,0.3";
    for (const auto& [name, range] : {std::pair{"ma", "--below 30"}, {"mb", "--slice 30 55"}}) {
        const Outcome o = Exec(Lattice() + field + " --exact " + range + " --json " + Path(std::string(name) + ".json") +
                               " --vectors " + Path(std::string(name) + ".npy"));
        ASSERT_EQ(o.code, 0) << o.err;
    }
    const std::string reports = "--merge " + Path("ma.json") + " " + Path("mb.json");
    const Outcome proved = Exec(reports + " --verify " + Lattice() + field + " --json " + Path("m.json") +
                                " --vectors " + Path("m.npy"));
    ASSERT_EQ(proved.code, 0) << proved.err;
    EXPECT_NE(ReadAll(dir / "m.npy").find("'descr': '<c16'"), std::string::npos);
    EXPECT_FALSE(Read("m.json")["magnetic"].isNull());

    const Outcome other = Exec(reports + " --verify " + Lattice() + " --flux 4");
    EXPECT_EQ(other.code, 1);
    EXPECT_NE(other.err.find("its magnetic field is not the region's"), std::string::npos) << other.err;

    // The first state's imaginary part at a free cell in the middle of the lattice.
    std::string npy = ReadAll(dir / "mb.npy");
    const std::size_t at = npy.find('\n') + 1 + (std::size_t(20) * 40 + 20) * 16 + 8;
    double v = 0.0;
    std::memcpy(&v, npy.data() + at, sizeof v);
    v += 1e-3;
    std::memcpy(npy.data() + at, &v, sizeof v);
    std::ofstream(dir / "mb.npy", std::ios::binary) << npy;
    const Outcome forged = Exec(reports + " --verify " + Lattice() + field);
    EXPECT_EQ(forged.code, 1);
    EXPECT_NE(forged.err.find("level 0"), std::string::npos) << forged.err;
}

TEST_F(BatchMerge, OptionsBesideTheReportsAreUsageErrors)
{
    const std::string a = Path("a.json");
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"--merge --threads 2", "--merge needs the reports to join before its options, not --threads"},
        {"--merge " + a + " --threads 2", "--merge takes only --json and --vectors beside the reports, not --threads"},
        {"--merge " + a + " --timing", "not --timing"},
        {"--merge " + a + " --side 40", "not --side"},
        {"--merge " + a + " --verify", "--merge --verify needs --side"},
        {"--merge " + a + " --verify --side 2", "--side must be from 3 to 2048 with --verify, not 2"},
        {"--merge " + a + " --verify --side 40 --eigen 3", "--merge --verify takes only"},
        {"--merge " + a + " --verify --side 40 --field x.bmp", "--field needs --field-max"},
        {"--verify --side 40", "--verify needs --merge"},
    };
    for (const auto& c : cases) {
        const Outcome o = Exec(c.args);
        EXPECT_EQ(o.code, 2) << c.args;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.args << ": " << o.err;
        EXPECT_EQ(Lines(o.err).size(), 1u) << o.err;
    }
    // A report that is JSON but no object says so.
    std::ofstream(dir / "list.json") << "[]\n";
    const Outcome list = Exec("--merge " + Path("list.json"));
    EXPECT_EQ(list.code, 1);
    EXPECT_NE(list.err.find("list.json is not a report: it holds a JSON array"), std::string::npos) << list.err;
}

} // namespace
