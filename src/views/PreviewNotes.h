#pragma once
// @short The note the preview's (always zero-sized) caption bars carry.

inline constexpr const char kActiveContentNote[] =
    "Webpage content which contain active x will and some images will not be display";
