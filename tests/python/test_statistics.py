# SPDX-License-Identifier: GPL-3.0-or-later
# veltrim.statistics: the "statistics" of veltrim-batch's JSON report for the same run.
import json

import numpy as np
import pytest
import veltrim

# (name, the command line's options, the region, the call)
CASES = [
    ("stadium lowest", ["--side", 60, "--eigen", 80, "--potential", "quarter-stadium.bmp"],
     lambda s: veltrim.Region.from_bmp(str(s / "quarter-stadium.bmp"), side=60), lambda r: veltrim.lowest(r, 80)),
    ("disc below, walls as an array", ["--side", 50, "--below", 400, "--potential", "disc.bmp"],
     lambda s: veltrim.Region(veltrim.Region.from_bmp(str(s / "disc.bmp"), side=50).walls),
     lambda r: veltrim.below(r, 400)),
    # Two levels: one spacing, so no fit, and null where the report has null.
    ("too few for a fit", ["--side", 12, "--eigen", 2], lambda s: veltrim.Region.empty(12),
     lambda r: veltrim.lowest(r, 2, vectors=False)),
]


@pytest.mark.parametrize("name,options,region,call", CASES, ids=[c[0] for c in CASES])
def test_statistics_equal_the_command_lines(name, options, region, call, batch, shapes, tmp_path):
    args = [shapes / a if isinstance(a, str) and a.endswith(".bmp") else a for a in options]
    batch(["--exact", *args, "--statistics", "st.png", "--json", "run.json"], tmp_path)
    theirs = json.loads((tmp_path / "run.json").read_text())["statistics"]
    r = region(shapes)
    mine = veltrim.statistics(call(r), r)
    assert mine == theirs
    assert set(mine) >= {"levels", "brody", "brody_error", "spacing_ratio", "spacing_ratio_error", "spacing_ratios",
                         "spacing_ratio_reference", "weyl", "histogram"}
    assert mine["spacing_ratio_reference"] == {"poisson": 0.3863, "goe": 0.5307, "gue": 0.5996}
    if name == "too few for a fit":
        assert mine["brody"] is None and mine["levels_given"] == 2
        assert mine["spacing_ratio"] is None and mine["spacing_ratio_error"] is None and mine["spacing_ratios"] == 0


def test_the_empty_squares_weyl_terms_and_levels_by_its_closed_form():
    # The lattice of N cells a side stands for the square of side N + 1 (the wave function
    # vanishes on the border around it); its levels are known in closed form.
    n = 40
    r = veltrim.Region.empty(n)
    st = veltrim.statistics(veltrim.lowest(r, 60, vectors=False), r)
    assert st["weyl"]["area"] == (n + 1) ** 2 and st["weyl"]["perimeter"] == pytest.approx(4 * (n + 1))
    p = np.arange(1, n + 1)
    lam = (4 - 2 * np.cos(np.pi * p[:, None] / (n + 1)) - 2 * np.cos(np.pi * p[None, :] / (n + 1))).ravel()
    closed = np.sort(lam * (n + 1) ** 2 / np.pi**2)[:60]
    assert st["levels_given"] == 60 and st["levels"] == np.count_nonzero(closed < st["weyl"]["cut"])
    # The square's degenerate pairs are its zero spacings.
    used = closed[:st["levels"]]
    assert st["zero_spacings"] == np.count_nonzero(np.isclose(np.diff(used), 0, atol=1e-8))
    # The spacing ratios are those of its distinct levels, from their raw spacings.
    d = np.diff(used)
    d = d[~np.isclose(d, 0, atol=1e-8)]
    r = np.minimum(d[:-1], d[1:]) / np.maximum(d[:-1], d[1:])
    assert st["spacing_ratios"] == len(r)
    assert st["spacing_ratio"] == pytest.approx(r.mean(), rel=1e-9)


def test_statistics_refuse_what_weyls_law_cannot_speak_of():
    r = veltrim.Region.empty(20)
    with_field = veltrim.Region.empty(20, field_expr="100*x")
    other = veltrim.Region(np.eye(20))
    cases = [
        (lambda: veltrim.statistics(veltrim.lowest(with_field, 10), with_field), "potential"),
        (lambda: veltrim.statistics(veltrim.between(r, 20, 60), r), "lowest level"),
        (lambda: veltrim.statistics(veltrim.lowest(r, 10), other), "other walls"),
        (lambda: veltrim.statistics(veltrim.lowest(veltrim.Region.empty(21), 10), r), "other walls"),
    ]
    for call, words in cases:
        with pytest.raises(ValueError, match=words):
            call()
