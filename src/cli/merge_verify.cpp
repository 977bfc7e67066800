// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/merge_verify.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/exit_status.h"
#include "cli/magnetic_field.h"
#include "cli/potential_field.h"
#include "cli/walls_import.h"

namespace {

// Each part's states read in order, level after level, from its own .npy: in a magnetic
// field as the pairs (re, im) Verify takes.
class PartStates {
public:
    // Keeps a reference to the vector, so the parts must outlive this object.
    explicit PartStates(const std::vector<Part>& parts, int side) : m_parts(parts), m_side(side) {}

    // The file position carries over between calls, so a slice's levels must be asked for in order
    // from 0. False means the part names no .npy file, and state is left untouched.
    bool Read(int slice, int level, double* state)
    {
        const Part& p = m_parts[std::size_t(slice)];
        if (p.vectors.empty())
            return false;
        // Level 0 starts a slice: assigning m_file closes the previous slice's file, so one is
        // open at a time.
        if (level == 0) {
            std::string error;
            m_file = OpenPartStates(p, m_side, error);
            // False already stands for a part without states, so a failure is thrown, through
            // Verify, to VerifyParts.
            if (!m_file)
                throw Failure{error};
        }
        const std::size_t n = p.StateDoubles(m_side);
        if (std::fread(state, sizeof(double), n, m_file.get()) != n)
            throw Failure{"cannot read " + p.vectors + ": cut off"};
        return true;
    }

    struct Failure {
        std::string line;
    };

private:
    const std::vector<Part>& m_parts;
    const int m_side;
    File m_file{nullptr, std::fclose};
};

} // namespace

int VerifyParts(const BatchOptions& opt, const std::vector<Part>& parts, veltrim::Verification& out)
{
    const CommonOptions& common = opt.common;
    std::string message;
    std::optional<veltrim::Region> region = LoadRegion(common.potential, common.nSide, message);
    if (!region)
        return Fail(message);
    if (const int status = PrepareField(opt.field, *region); status != 0)
        return status;
    PrepareMagnetic(opt.magnetic, *region);
    std::vector<veltrim::Spectrum> slices;
    // Same order as parts, so the slice number given to Read also indexes m_parts.
    for (const Part& p : parts)
        slices.push_back(p.Exact());
    PartStates states(parts, region->Side());
    const auto start = std::chrono::steady_clock::now();
    try {
        // out is assigned once Verify returns, so after a throw it keeps the caller's value.
        out = veltrim::Verify(*region, slices,
                              [&](int slice, int level, double* state) { return states.Read(slice, level, state); });
    } catch (const veltrim::Error& e) {
        return Fail(PartFailure(e, parts));
    } catch (const PartStates::Failure& f) {
        return Fail(f.line);
    }
    // The time includes reading the .npy files, done inside Verify, but not loading the region.
    if (common.bTiming)
        std::fprintf(stderr, "verify: %.3f ms, %d factorisations, %d levels\n",
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                     out.cuts, out.levels);
    return 0;
}
