/*
 * Holds the reference filter and the test pictures. A covered pixel becomes the per-channel mean
 * of itself and its four neighbours, each widened to 8 bits through the tables. A pixel whose four
 * neighbours all equal it is kept as it is. The covered area runs from 1 to size-3 on both axes.
 * The generators are seeded mt19937 streams, so the same seed gives the same picture.
 */
#include "support/filter_model.h"

#include <gtest/gtest.h>

#include <random>

namespace {

struct Channel {
    int shift, bits;
};

using Channels = Channel[3];

// A table, not a vector: the model asks for it at every pixel.
const Channels &channels_of(int depth) {
    // Any depth other than 15 or 16 gets the 32-bit layout, which is the three low bytes.
    static const Channels CHANNELS15 = {{0, 5}, {5, 5}, {10, 5}};
    static const Channels CHANNELS16 = {{0, 5}, {5, 6}, {11, 5}};
    static const Channels CHANNELS32 = {{0, 8}, {8, 8}, {16, 8}};
    return depth == 15 ? CHANNELS15 : depth == 16 ? CHANNELS16 : CHANNELS32;
}

// 8-bit channels pass through unchanged.
int widen(const FilterTables &tables, int value, int bits) {
    if (bits == 5)
        return tables.scale5[value];
    if (bits == 6)
        return tables.scale6[value];
    return value;
}

} // namespace

FilterTables bit_repeat_tables() {
    FilterTables tables;
    for (int v = 0; v < 32; v++)
        tables.scale5[v] = uint16_t(v << 3 | v >> 2);
    for (int v = 0; v < 64; v++)
        tables.scale6[v] = uint16_t(v << 2 | v >> 4);
    return tables;
}

FilterTables floor_tables() {
    FilterTables tables;
    for (int v = 0; v < 32; v++)
        tables.scale5[v] = uint16_t(v * 255 / 31);
    for (int v = 0; v < 64; v++)
        tables.scale6[v] = uint16_t(v * 255 / 63);
    return tables;
}

uint32_t model_pixel(const Picture &pic, int depth, const FilterTables &tables, int x, int y) {
    uint32_t p = pic.at(x, y);
    uint32_t n[5] = {p, pic.at(x, y - 1), pic.at(x, y + 1), pic.at(x - 1, y), pic.at(x + 1, y)};
    if (n[1] == p && n[2] == p && n[3] == p && n[4] == p)
        return p;
    uint32_t result = 0;
    for (Channel c : channels_of(depth)) {
        int sum = 0;
        for (uint32_t v : n)
            sum += widen(tables, (v >> c.shift) & ((1u << c.bits) - 1), c.bits);
        // The mean of five 8-bit values is shifted back to the channel's width. For example, at 5
        // bits, four 255s and a 0 give 1020 / 5 = 204, and 204 >> 3 = 25. Bits outside the
        // channels, bit 15 or byte 3, come out 0.
        result |= uint32_t((sum / 5) >> (8 - c.bits)) << c.shift;
    }
    return result;
}

void model_inplace_pass(Picture &pic, int depth, const FilterTables &tables) {
    // Going row by row, left to right, means the upper and left neighbours are already rewritten
    // when a pixel is computed.
    for (int y = 1; y <= pic.h - 3; y++)
        for (int x = 1; x <= pic.w - 3; x++)
            pic.at(x, y) = model_pixel(pic, depth, tables, x, y);
}

void model_final_pass(const Picture &from, Picture &to, int depth, const FilterTables &tables) {
    for (int y = 1; y <= from.h - 3; y++)
        for (int x = 1; x <= from.w - 3; x++)
            to.at(x, y) = model_pixel(from, depth, tables, x, y);
}

uint32_t pixel_mask(int depth) {
    return depth == 32 ? 0xffffffffu : 0xffffu;
}

Picture random_picture(int w, int h, int depth, unsigned seed) {
    std::mt19937 rng(seed);
    Picture pic{w, h, std::vector<uint32_t>(size_t(w) * h)};
    for (uint32_t &v : pic.px)
        v = uint32_t(rng()) & pixel_mask(depth);
    return pic;
}

Picture blocky_picture(int w, int h, int depth, unsigned seed) {
    std::mt19937 rng(seed);
    const uint32_t palette[4] = {0, pixel_mask(depth), uint32_t(rng()) & pixel_mask(depth),
                                 uint32_t(rng()) & pixel_mask(depth)};
    Picture pic{w, h, std::vector<uint32_t>(size_t(w) * h)};
    // Bands start every 1 to 7 rows and span up to 7 rows, so a later band overwrites an earlier
    // one's rows.
    for (int by = 0; by < h; by += 1 + rng() % 7)
        for (int y = by; y < h && y < by + 7; y++)
            for (int x = 0; x < w; x++)
                pic.at(x, y) = palette[((x / (2 + (by % 5))) + by + (rng() % 16 == 0)) % 4];
    return pic;
}

Picture dark_pixel_on_white(int w, int h, int depth, unsigned seed) {
    Picture pic{w, h, std::vector<uint32_t>(size_t(w) * h, pixel_mask(depth))};
    // Both coordinates fall inside the covered area, so w and h must be at least 4. For example,
    // seed 1 at 37x23 gives (8, 4).
    pic.at(1 + int(seed * 7) % (w - 3), 1 + int(seed * 3) % (h - 3)) = 0x1234 & pixel_mask(depth);
    return pic;
}

void expect_same(const Picture &got, const Picture &want, const std::string &what) {
    ASSERT_EQ(got.w, want.w);
    ASSERT_EQ(got.h, want.h);
    int wrong = 0;
    for (int y = 0; y < got.h; y++)
        for (int x = 0; x < got.w; x++)
            if (got.at(x, y) != want.at(x, y) && wrong++ < 5)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is 0x" << std::hex
                              << got.at(x, y) << ", want 0x" << want.at(x, y);
    EXPECT_EQ(wrong, 0) << what;
}
