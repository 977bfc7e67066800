// SPDX-License-Identifier: GPL-3.0-or-later
#include "exact/detail/dissection.h"

namespace veltrim::detail {

namespace {

// Rectangles this small are ordered row by row: cutting them further saves nothing.
constexpr int kLeafCells = 64;

struct Rect {
    int r0, r1, c0, c1; // rows r0 .. r1-1, columns c0 .. c1-1
};

void Dissect(int side, Rect rc, std::vector<int>& order)
{
    // An explicit stack: the halves go in the order first, so they are handled in reverse.
    struct Item {
        Rect rc;
        bool bLine; // a cutting line, appended as it is
    };
    std::vector<Item> stack{{rc, false}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        const Rect& q = item.rc;
        const int rows = q.r1 - q.r0;
        const int cols = q.c1 - q.c0;
        if (rows <= 0 || cols <= 0)
            continue;
        if (item.bLine || rows * cols <= kLeafCells || (rows < 3 && cols < 3)) {
            for (int r = q.r0; r < q.r1; ++r)
                for (int c = q.c0; c < q.c1; ++c)
                    order.push_back(r * side + c);
            continue;
        }
        // Pushed last-first: first half, second half, then the line.
        if (rows >= cols) {
            const int mid = q.r0 + rows / 2;
            stack.push_back({{mid, mid + 1, q.c0, q.c1}, true});
            stack.push_back({{mid + 1, q.r1, q.c0, q.c1}, false});
            stack.push_back({{q.r0, mid, q.c0, q.c1}, false});
        } else {
            const int mid = q.c0 + cols / 2;
            stack.push_back({{q.r0, q.r1, mid, mid + 1}, true});
            stack.push_back({{q.r0, q.r1, mid + 1, q.c1}, false});
            stack.push_back({{q.r0, q.r1, q.c0, mid}, false});
        }
    }
}

} // namespace

std::vector<int> NestedDissectionOrder(int side)
{
    std::vector<int> order;
    order.reserve(std::size_t(side) * side);
    Dissect(side, {0, side, 0, side}, order);
    return order;
}

} // namespace veltrim::detail
