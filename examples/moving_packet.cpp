// SPDX-License-Identifier: GPL-3.0-or-later
// A Gaussian packet moving to the right through a 60 x 60 room towards a wall with a
// door in its middle. Prints each frame's time, norm and mean position.
#include <veltrim/veltrim.h>

#include <cstdio>

int main()
{
    const int side = 60;
    veltrim::Region room(side);
    // The wall: column 40 from top to bottom, but for the ten rows of the door.
    for (int row = 0; row < side; ++row)
        if (row < 25 || row >= 35)
            room.SetWall(row, 40, true);

    try {
        // Centred at x = 0.25 of the way across, y half way up; kx = 20: an energy of
        // 400 energy units (kx^2), moving at about 10 square sides a time unit on this lattice.
        veltrim::Motion motion(room, veltrim::MakePacket(room, {.x0 = 0.25, .y0 = 0.5, .kx = 20, .ky = 0, .sigma = 0.06}));
        std::printf("libveltrim %s: a packet in a %d x %d room with a door\n", veltrim::Version(), side, side);
        for (int frame = 0; frame <= 8; ++frame) {
            if (frame > 0)
                motion.Advance(0.004);
            const veltrim::Observables m = motion.Measure();
            std::printf("frame %d: time %.3f, norm %.12f, mean position x %.4f y %.4f\n", frame, motion.Time(), m.norm,
                        m.x, m.y);
        }
        return 0;
    } catch (const veltrim::Error& e) {
        std::fprintf(stderr, "moving_packet: %s\n", veltrim::Describe(e).c_str());
        return 1;
    }
}
