// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/import_messages.h"

#include "io/bmp_causes.h"

using namespace veltrim::detail;

std::string BmpCauseText(const BmpFacts& facts, const std::string& path)
{
    // Without this test, facts that name no problem would still yield a line that begins with
    // "cannot import".
    if (facts.cause == BmpCause::None)
        return std::string();
    return "cannot import " + path + ": " + BmpCauseWords(facts);
}

bool ImportRefused(BmpResult result, const BmpFacts& facts, const std::string& path, std::string& message)
{
    // Both must be clean. An Ok result with a cause named is still refused, and a failed result
    // without a cause gets the general words below.
    if (result == BmpResult::Ok && facts.cause == BmpCause::None)
        return false;
    message = facts.cause != BmpCause::None ? BmpCauseText(facts, path) : "cannot import " + path + ": it cannot be read";
    return true;
}
