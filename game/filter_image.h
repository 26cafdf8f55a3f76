// What the antialias filter works on: a picture given by its rows, and the channel tables.
// Included by filter.h and filter_plain.h.
#pragma once

#include <stdint.h>

// A picture of w x h pixels (w and h at least 4) of 16 or 32 bits: its rows, read through
// `rows`. Where open_row is set, each row the filter writes is opened with it and closed
// with close_row after the row (the library's bmp_write_line and bmp_unwrite_line);
// otherwise it is written through `rows`.
struct FilterImage {
    unsigned char *const *rows;
    int w, h;
    void *(*open_row)(void *owner, int row);
    void (*close_row)(void *owner);
    void *owner;
};

// The library's channel tables, widening a 5-bit and a 6-bit channel to 0..255.
struct FilterTables {
    uint16_t scale5[32];
    uint16_t scale6[64];
};
