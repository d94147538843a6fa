// SPDX-License-Identifier: MIT

#pragma once

// Names compared "in any case", as a user types them: "CAFÉ" finds
// "Café Noir", "ЗВУК" finds "Звуковая карта".

#include <string>
#include <string_view>

namespace tandemo {

// Utf8 with every capital letter made small: ASCII, the Latin-1 Supplement,
// Latin Extended-A, Greek and Cyrillic, one letter for one (final sigma
// folds to sigma, long s to s). Other characters, and bytes that are not
// UTF-8, stay as they are.
[[nodiscard]] std::string CaseFolded(std::string_view Utf8);

} // namespace tandemo
