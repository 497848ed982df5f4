#pragma once
// The natural order of texts that people expect in lists: digit runs compare
// by their numeric value ("File2" before "File10"), all other text without
// regard to letter case.
#include <string_view>

namespace rtl {

// < 0, 0 or > 0. Letters compare by their lower-case code points; a digit
// run sorts before a letter; leading zeros only break a tie.
int NaturalCompareText(std::string_view a, std::string_view b);

}  // namespace rtl
