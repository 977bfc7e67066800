# SPDX-License-Identifier: GPL-3.0-or-later
# The README's worked example (run from the source tree): a drawn region's lowest states,
# the staircase of a billiard against Weyl's law, and a packet's frames, drawn with
# matplotlib into docs/.
import numpy as np
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
import veltrim

# A region drawn with NumPy: a disc with a barrier into it from the top.
N = 120
row, col = np.mgrid[0:N, 0:N]
x, y = (col + 1) / (N + 1), 1 - (row + 1) / (N + 1)  # the cells' centres, y from the bottom
walls = (x - 0.5) ** 2 + (y - 0.5) ** 2 > 0.48**2
walls |= (np.abs(x - 0.5) < 0.03) & (y > 0.45)
r = veltrim.Region(walls)
s = veltrim.lowest(r, 6)
print(r)
print("energies ", np.array2string(s.energies, precision=4))
print("certified", s.certificate["holds"], "shift", round(s.certificate["shift"], 4),
      "count below it", s.certificate["count_below"])

fig, axes = plt.subplots(1, 6, figsize=(12, 2.4))
for ax, e, psi in zip(axes, s.energies, s.states):
    top = np.abs(psi).max()
    ax.imshow(np.ma.masked_where(r.walls, psi), cmap="RdBu_r", vmin=-top, vmax=top)
    ax.set_title(f"E = {e:.2f}")
    ax.axis("off")
fig.tight_layout()
fig.savefig("docs/python-states.png", dpi=90)

# The staircase of the quarter stadium: every level below 2000 against Weyl's law
# N(E) = (A k^2 - P k) / 4 pi, with the area and perimeter in cells that statistics()
# finds and the continuum's k^2 of the lattice eigenvalue lam = pi^2 E / (N+1)^2.
side = 200
b = veltrim.Region.from_bmp("tools/shapes/quarter-stadium.bmp", side=side)
levels = veltrim.below(b, 2000)
st = veltrim.statistics(levels, b)
area, perimeter = st["weyl"]["area"], st["weyl"]["perimeter"]


def weyl(e):
    lam = np.pi**2 * e / (side + 1) ** 2
    k2 = lam + lam**2 / 16 + 5 * lam**3 / 768
    return (area * k2 - perimeter * np.sqrt(k2)) / (4 * np.pi)


e = np.linspace(0, 2000, 400)
print(len(levels), "levels below 2000; Brody", round(st["brody"], 3), "+-", round(st["brody_error"], 3),
      "over the", st["levels"], "below the continuum limit", round(st["weyl"]["cut"], 1))
print("N(2000) =", len(levels), " Weyl:", round(float(weyl(2000)), 1))

fig, (ax, dev) = plt.subplots(1, 2, figsize=(11, 3.6))
n = np.arange(1, len(levels) + 1)
ax.step(levels.energies, n, where="post", label="levels N(E)")
ax.plot(e, weyl(e), label="Weyl (A k² − P k) / 4π")
dev.step(levels.energies, n - weyl(levels.energies), where="post", lw=0.8)
dev.axhline(0, color="C1")
for a in (ax, dev):
    a.axvline(st["weyl"]["cut"], color="grey", lw=0.8, ls="--", label="continuum limit")
    a.set_xlabel("E (energy unit)")
ax.set_ylabel("levels below E")
ax.set_title("quarter stadium, N = 200: the staircase")
ax.legend()
dev.set_ylabel("N(E) − Weyl")
dev.set_title("its fluctuation about Weyl's law")
fig.tight_layout()
fig.savefig("docs/python-staircase.png", dpi=90)

# A packet through the double slit: its frames, and how much has passed the slits.
side = 160
d = veltrim.Region.from_bmp("tools/shapes/double-slit.bmp", side=side)
psi0 = veltrim.packet(d, 0.25, 0.5, 40, 0, 0.06)
times = np.linspace(0, 0.024, 5)
frames = veltrim.evolve(d, psi0, times)
right = (np.mgrid[0:side, 0:side][1] + 1) / (side + 1) > 0.5
for t, f in zip(times, frames):
    p = np.abs(f) ** 2
    print(f"t = {t:.3f}  norm {p.sum():.12f}  beyond the slits {p[right].sum():.4f}")

fig, axes = plt.subplots(1, 5, figsize=(12, 2.9))
for ax, t, f in zip(axes, times, frames):
    ax.imshow(np.abs(f), cmap="magma")  # |psi|, so that the faint waves past the slits show
    ax.imshow(np.ma.masked_where(~d.walls, d.walls), cmap="Greys", vmin=0, vmax=2)
    ax.set_title(f"|ψ| at t = {t:.3f}")
    ax.axis("off")
fig.tight_layout()
fig.savefig("docs/python-packet.png", dpi=90)
