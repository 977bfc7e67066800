// SPDX-License-Identifier: GPL-3.0-or-later
// The six lowest stationary states of a particle in an L-shaped room: a 60 x 60 lattice
// whose top right quarter is wall. Prints their energies and the certificate's facts.
#include <veltrim/veltrim.h>

#include <cstdio>

int main()
{
    const int side = 60;
    veltrim::Region room(side);
    for (int row = 0; row < side / 2; ++row)
        for (int column = side / 2; column < side; ++column)
            room.SetWall(row, column, true);

    try {
        const veltrim::Spectrum s = veltrim::Solve(room, veltrim::Question::Lowest(6));
        std::printf("libveltrim %s: an L-shaped room, %d x %d cells, %d of them free\n", veltrim::Version(), side,
                    side, s.freeCells);
        for (std::size_t i = 0; i < s.energies.size(); ++i)
            std::printf("state %zu: energy %.9f, residual %.1e\n", i + 1, s.energies[i], s.residuals[i]);
        const veltrim::Certificate& c = s.certificate;
        std::printf("certificate: below the shift %.6f, %d eigenvalues by the factorisation's inertia and %d levels "
                    "found, the nearest %.6f away: %s\n",
                    c.shift, c.countBelow, c.levelsBelow, c.margin, c.holds ? "holds" : "does not hold");
        return c.holds ? 0 : 1;
    } catch (const veltrim::Error& e) {
        std::fprintf(stderr, "lowest_states: %s\n", veltrim::Describe(e).c_str());
        return 1;
    }
}
