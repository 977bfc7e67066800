// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the formula reader of --field-expr (muparser, through the
// region's AddFieldFormula): any text gives a potential of finite values or an Error.
// A formula comes on the command line, so it ends at the first NUL.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "veltrim/error.h"
#include "veltrim/region.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const std::string formula(text, strnlen(text, size));
    veltrim::Region region(5);
    region.SetWall(2, 2, true);
    try {
        region.AddFieldFormula(formula);
    } catch (const veltrim::Error& e) {
        if (e.WhatCause() != veltrim::Cause::BadFormula && e.WhatCause() != veltrim::Cause::FieldNotFinite)
            std::abort();
        return 0;
    }
    for (double v : region.Field())
        if (!std::isfinite(v))
            std::abort();
    return 0;
}
