// The antialias filter on AVX2 lanes; not built yet, so it never runs.
#include "game/filter.h"

#include <stddef.h>

static bool never() {
    return false;
}

const FilterPasses avx2_filter = {never, NULL, NULL, NULL, NULL, NULL, NULL};
