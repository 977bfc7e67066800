// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/error_text.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>

namespace veltrim::detail {

std::string EnglishErrorText(int err)
{
    // The C locale's texts are the C library's own, untranslated.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (err == 0)
        err = EIO;
    return c ? strerror_l(err, c) : std::strerror(err);
}

} // namespace veltrim::detail
