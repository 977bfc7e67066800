// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/potential_field.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "cli/batch_file.h"
#include "cli/exit_status.h"
#include "cli/walls_import.h"
#include "veltrim/error.h"
#include "veltrim/formats.h"

namespace {

// Seventeen significant digits are enough for the text to read back as the same double.
std::string Number(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Hands status back unchanged, so a caller can print the line and leave in one return statement.
int Refuse(const std::string& line, int status)
{
    std::fprintf(stderr, "veltrim-batch: %s\n", line.c_str());
    return status;
}

} // namespace

int PrepareField(const FieldOptions& opt, veltrim::Region& region)
{
    // Cleared before the early return, so a region that already had a field loses it when the
    // options give none.
    region.ClearField();
    if (!opt.Any())
        return 0;
    const int side = region.Side();
    // Each part on a region of its own, and their sum checked here: an overflow of the
    // sum is the command line's to word, by the cell's place.
    std::vector<double> sum(std::size_t(side) * side, 0.0);
    if (!opt.expression.empty()) {
        veltrim::Region part(side, region.Walls());
        try {
            part.AddFieldFormula(opt.expression);
        } catch (const veltrim::Error& e) {
            if (e.WhatCause() == veltrim::Cause::BadFormula)
                return Refuse("--field-expr '" + opt.expression + "' is not a formula: " + e.Detail(), 2);
            return Refuse("--field-expr is " + e.Detail(), 1);
        }
        // Plain assignment is enough, as sum is still all zeros; a picture is then added cell by
        // cell, so 1.5 from the formula and 2 from the picture make 3.5.
        sum = part.Field();
    }
    if (!opt.picture.empty()) {
        veltrim::Region part(side, region.Walls());
        try {
            part.AddFieldPicture(opt.picture, opt.vMax);
        } catch (const veltrim::Error& e) {
            return Refuse("--field: " + e.Detail(), 1);
        }
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += part.Field()[i];
    }
    // The sum of two finite values may still overflow.
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            if (!std::isfinite(sum[std::size_t(r) * side + c]))
                return Refuse("the field is not a finite number at x = " + Number(veltrim::CellX(c, side)) +
                                  ", y = " + Number(veltrim::CellY(r, side)) + " (column " + std::to_string(c) +
                                  ", row " + std::to_string(r) + ")",
                              1);
    // Reached only once every cell of the sum is finite: each refusal above leaves the caller's
    // region with its field cleared, never half filled.
    region.AddField(sum);
    return 0;
}

// The region must have a field, since the shape is N by N whatever the number of values;
// CheckField refuses --potential-out without --field-expr or --field.
bool WritePotentialNpy(const std::string& path, const veltrim::Region& region, std::string& error)
{
    const std::vector<double>& field = region.Field();
    return Attempt([&] { veltrim::WriteNpy(path, {region.Side(), region.Side()}, field.data(), field.size()); }, error);
}

// Whether there is a field is asked of the region, not of opt, so PrepareField has to run first
// with the same options.
std::optional<veltrim::FieldFacts> FieldReport(const FieldOptions& opt, const veltrim::Region& region)
{
    if (region.Field().empty())
        return std::nullopt;
    veltrim::FieldFacts f;
    f.expression = opt.expression;
    f.picture = opt.picture;
    f.vMax = opt.vMax;
    f.least = region.FieldLeast();
    f.largest = region.FieldLargest();
    f.hash = region.FieldHash();
    return f;
}

std::optional<veltrim::Region> RegionOfRun(const CommonOptions& common, const FieldOptions& field, int& status)
{
    std::string message;
    std::optional<veltrim::Region> region = LoadRegion(common.potential, common.nSide, message);
    if (!region) {
        status = Fail(message);
        return std::nullopt;
    }
    // Sets status to 0 on success too; on failure PrepareField has already printed its line, so
    // Fail is not called again.
    if ((status = PrepareField(field, *region)) != 0)
        return std::nullopt;
    if (region->FreeCells() == 0) {
        status = Fail("the lattice has no free cell: every cell is a wall");
        return std::nullopt;
    }
    return region;
}
