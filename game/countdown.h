// The countdown's five texts in the order shown, each in a font slot of its own: the
// match's countdown shows them over its six seconds, the intro's wipe over its hidden
// words.
#pragma once

#include "fonts.h"

struct CountdownStep {
    const char *text;
    int font;
};

constexpr int COUNTDOWN_STEPS = 5;
inline constexpr CountdownStep COUNTDOWN_TEXTS[COUNTDOWN_STEPS] = {
    {"Get ready...", FONT_GET_READY},
    {"3...", FONT_THREE},
    {"2...", FONT_TWO},
    {"1...", FONT_ONE},
    {"GO!!!", FONT_GO},
};
