// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON report's words hold: every key veltrim-batch writes, in every kind of run, is
// in the README's table with the type it has, and the table lists no key that no run
// writes.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/bmp_file.h"

#ifndef VELTRIM_README
#error "VELTRIM_README must name the README"
#endif

namespace fs = std::filesystem;

namespace {

class JsonKeys : public BatchRun {
protected:
    JsonKeys() : BatchRun("veltrim_json_keys_") {}
};

// Each key path ("exact.slices[].from") with the kinds of value seen there.
void Walk(const QJsonValue& v, const std::string& path, std::map<std::string, std::set<std::string>>& seen)
{
    if (v.isObject()) {
        if (!path.empty())
            seen[path].insert("object");
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            Walk(it.value(), (path.empty() ? "" : path + ".") + it.key().toStdString(), seen);
    } else if (v.isArray()) {
        seen[path].insert("array");
        for (const QJsonValue& x : v.toArray())
            Walk(x, path + "[]", seen);
    } else if (v.isNull()) {
        seen[path].insert("null");
    } else if (v.isBool()) {
        seen[path].insert("boolean");
    } else if (v.isString()) {
        seen[path].insert("string");
    } else if (v.isDouble()) {
        const double d = v.toDouble();
        seen[path].insert(std::floor(d) == d ? "integer" : "number");
    }
}

// The README's table: key -> the words of its type column.
std::map<std::string, std::string> Table()
{
    const std::string readme = ReadAll(VELTRIM_README);
    const std::size_t start = readme.find("\n## The JSON report\n");
    EXPECT_NE(start, std::string::npos) << "no JSON section in the README";
    const std::size_t end = readme.find("\n## ", start + 1);
    std::istringstream lines(readme.substr(start, end - start));
    std::map<std::string, std::string> table;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| `", 0) != 0)
            continue;
        const std::size_t close = line.find('`', 3);
        const std::size_t bar = line.find('|', close);
        const std::size_t next = line.find('|', bar + 1);
        table[line.substr(3, close - 3)] = line.substr(bar + 1, next - bar - 1);
    }
    return table;
}

TEST_F(JsonKeys, EveryKeyWrittenIsDocumentedWithItsType)
{
    const fs::path bmp = dir / "walls.bmp";
    ASSERT_TRUE(bmpfile::WriteFile(bmp.string(), bmpfile::Picture(30, 30, [](int x, int y) {
        return x < 3 || y > 26 ? bmpfile::kBlack : bmpfile::kWhite;
    })));
    auto json = [&](const char* name) { return " --json '" + (dir / name).string() + "'"; };
    auto npy = [&](const char* name) { return " --vectors '" + (dir / name).string() + "'"; };
    const std::string lattice = "--exact --side 60 --potential '" + bmp.string() + "'";
    // A start of the motion's own: a complex (30, 30) array, one cell set.
    {
        std::string dict = "{'descr': '<c16', 'fortran_order': False, 'shape': (30, 30), }";
        dict.append((10 + dict.size() + 1 + 63) / 64 * 64 - 10 - dict.size() - 1, ' ');
        dict += '\n';
        std::string bytes = std::string("\x93NUMPY\x01\x00", 8) + char(dict.size()) + '\0' + dict;
        std::string values(30 * 30 * 16, '\0');
        const double one = 1.0;
        std::memcpy(values.data() + (15 * 30 + 15) * 16, &one, sizeof one);
        std::ofstream(dir / "start.npy", std::ios::binary) << bytes << values;
    }
    const std::string motion = "--evolve --side 30 --time 0.01 --frames 2 --potential '" + bmp.string() + "'";
    // Every kind of run: the iteration, the exact K lowest after it, a range with its
    // statistics, the solve's timing, potentials from a formula (with units) and a picture, slices and their
    // merge, plain and verified.
    const std::vector<std::pair<std::string, const char*>> runs = {
        {"--side 30 --eigen 3 --passes 2" + json("iteration.json"), "iteration.json"},
        {"--exact --side 30 --eigen 3 --passes 2 --color gray --potential '" + bmp.string() + "'" +
             json("both.json") + npy("both.npy"),
         "both.json"},
        {lattice + " --below 300 --statistics '" + (dir / "st.png").string() + "'" + json("below.json"), "below.json"},
        // Where the time went, asked for.
        {lattice + " --eigen 3 --timing" + json("timing.json"), "timing.json"},
        {lattice + " --slice 100 200" + json("a.json") + npy("a.npy"), "a.json"},
        {lattice + " --slice 200 300" + json("b.json") + npy("b.npy"), "b.json"},
        {"--exact --side 40 --eigen 3 --field-expr '100*x' --length 20nm --mass 0.067" + json("field.json"),
         "field.json"},
        {"--exact --side 40 --eigen 3 --field '" + bmp.string() + "' --field-max 50" + json("picture.json"),
         "picture.json"},
        {"--merge '" + (dir / "a.json").string() + "' '" + (dir / "b.json").string() + "'" + json("merged.json") +
             npy("merged.npy"),
         "merged.json"},
        // The same proved again on the lattice.
        {"--merge '" + (dir / "a.json").string() + "' '" + (dir / "b.json").string() + "' --verify --side 60 --potential '" +
             bmp.string() + "'" + json("verified.json"),
         "verified.json"},
        // The motion from a packet, with its animation and frames, and from a state.
        {motion + " --packet 0.5,0.5,6,2,0.1 --movie '" + (dir / "m.gif").string() + "' --frames-npy '" +
             (dir / "f.npy").string() + "'" + json("evolve.json"),
         "evolve.json"},
        {motion + " --start '" + (dir / "start.npy").string() + "'" + json("restart.json"), "restart.json"},
        // The motion in a magnetic field given in tesla, with a tube.
        {motion + " --packet 0.5,0.5,6,2,0.1 --tesla 2 --length 50nm --flux-tube 0.2,0.8,0.5" + json("magnetic.json"),
         "magnetic.json"},
        // The butterfly of a walled lattice with a potential and a flux tube.
        {"--butterfly '" + (dir / "b.png").string() + "' --side 12 --flux-steps 3 --field-expr '10*y' --potential '" +
             bmp.string() + "' --flux-tube 0.5,0.5,0.5" + json("butterfly.json"),
         "butterfly.json"},
    };
    std::map<std::string, std::set<std::string>> seen;
    for (const auto& [args, report] : runs) {
        const Outcome o = Exec(args);
        ASSERT_EQ(o.code, 0) << args << ": " << o.err;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(dir / report)), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << report;
        Walk(doc.object(), "", seen);
    }

    const std::map<std::string, std::string> table = Table();
    for (const auto& [key, kinds] : seen) {
        SCOPED_TRACE(key);
        const auto row = table.find(key);
        if (row == table.end()) {
            ADD_FAILURE() << "written but not in the README's table";
            continue;
        }
        const std::string& type = row->second;
        for (const std::string& kind : kinds) {
            // A whole number is a number too; the other kinds are named as they are.
            const bool named = type.find(kind) != std::string::npos ||
                               (kind == "integer" && type.find("number") != std::string::npos);
            EXPECT_TRUE(named) << "seen as " << kind << ", documented as" << type;
        }
    }
    for (const auto& [key, type] : table)
        EXPECT_TRUE(seen.count(key)) << key << " is documented but no run writes it";
}

} // namespace
