// The antialias filter on its own, without the bitmap library: every target compiled in
// that this processor runs, bit for bit against the model, on pictures in memory whose
// rows lie apart, so that a write outside a row shows.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "game/filter.h"
#include "support/filter_model.h"

namespace {

// Pixels between one row and the next, never to be written.
constexpr int GAP = 9;
constexpr unsigned char GAP_BYTE = 0xa5;

// A picture in memory, 16 or 32 bits a pixel, and what the filter did to its rows.
class Buffer {
  public:
    Buffer(const Picture &pic, int depth)
        : w(pic.w), h(pic.h), bytes(depth == 32 ? 4 : 2), stride((pic.w + GAP) * bytes),
          memory(size_t(stride) * pic.h / 4 + 1) {
        memset(memory.data(), GAP_BYTE, memory.size() * 4);
        for (int y = 0; y < h; y++)
            rows.push_back((unsigned char *)memory.data() + size_t(y) * stride);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (bytes == 2)
                    ((uint16_t *)rows[y])[x] = uint16_t(pic.at(x, y));
                else
                    ((uint32_t *)rows[y])[x] = pic.at(x, y);
    }

    Picture picture() const {
        Picture pic{w, h, std::vector<uint32_t>(size_t(w) * h)};
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                pic.at(x, y) =
                    bytes == 2 ? ((const uint16_t *)rows[y])[x] : ((const uint32_t *)rows[y])[x];
        return pic;
    }

    bool gaps_untouched() const {
        for (int y = 0; y < h; y++)
            for (int b = w * bytes; b < stride && y * stride + b < int(memory.size() * 4); b++)
                if (rows[y][b] != GAP_BYTE)
                    return false;
        return true;
    }

    // Its rows, each row the filter writes opened and closed through this buffer.
    FilterImage image() { return {rows.data(), w, h, open_row, close_row, this}; }

    // The rows opened, in order; whether one was opened before the last was closed.
    std::vector<int> opened;
    bool overlapped = false;

  private:
    static void *open_row(void *owner, int row) {
        Buffer *b = (Buffer *)owner;
        b->overlapped = b->overlapped || b->open;
        b->open = true;
        b->opened.push_back(row);
        return b->rows[row];
    }
    static void close_row(void *owner) { ((Buffer *)owner)->open = false; }

    int w, h, bytes, stride;
    std::vector<uint32_t> memory;
    std::vector<unsigned char *> rows;
    bool open = false;
};

// Rows 1..h-3, each once, in order.
std::vector<int> covered_rows(int h) {
    std::vector<int> rows;
    for (int y = 1; y <= h - 3; y++)
        rows.push_back(y);
    return rows;
}

// Level `level` over `back`, its final pass into `screen`, both against the model.
void expect_as_model(const Picture &back, const Picture &screen, int depth, int level,
                     const FilterTables &tables, const std::string &what) {
    Buffer from(back, depth), to(screen, depth);
    Picture want_back = back, want_screen = screen;
    for (int n = 1; n < level; n++) {
        filter_inplace(depth, tables, from.image());
        model_inplace_pass(want_back, depth, tables);
    }
    filter_final(depth, tables, from.image(), to.image());
    model_final_pass(want_back, want_screen, depth, tables);
    expect_same(from.picture(), want_back, what + ", in place");
    expect_same(to.picture(), want_screen, what + ", final");
    EXPECT_TRUE(from.gaps_untouched() && to.gaps_untouched()) << what << ": wrote past a row";
    // In place, 15 and 16 bits open each row; 32 bits write through the row pointers.
    std::vector<int> opened;
    for (int n = 1; n < level && depth != 32; n++)
        for (int y : covered_rows(back.h))
            opened.push_back(y);
    EXPECT_EQ(from.opened, opened) << what;
    EXPECT_EQ(to.opened, covered_rows(back.h)) << what;
    EXPECT_FALSE(from.overlapped || to.overlapped) << what;
}

std::string target_name(int64_t target) {
    return filter_target_name(target);
}

// ---- Every target, depth and level.

class EveryTarget : public ::testing::TestWithParam<std::tuple<int64_t, int, int>> {
  protected:
    void SetUp() override { ASSERT_EQ(use_filter_target(target()), target()); }
    int64_t target() const { return std::get<0>(GetParam()); }
    int depth() const { return std::get<1>(GetParam()); }
    int level() const { return std::get<2>(GetParam()); }
};

TEST_P(EveryTarget, MatchesTheModel) {
    struct Size {
        int w, h;
    };
    // Widths and heights on either side of the vector and band sizes, and the game's.
    for (Size size : {Size{37, 23}, Size{4, 4}, Size{5, 4}, Size{4, 7}, Size{33, 35}, Size{70, 69},
                      Size{100, 70}, Size{800, 600}}) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        for (unsigned seed = 1; seed <= 2; seed++) {
            const Picture screen = random_picture(size.w, size.h, depth(), seed + 100);
            const FilterTables tables = bit_repeat_tables();
            expect_as_model(random_picture(size.w, size.h, depth(), seed), screen, depth(), level(),
                            tables, "random");
            expect_as_model(blocky_picture(size.w, size.h, depth(), seed), screen, depth(), level(),
                            tables, "blocks");
            expect_as_model(dark_pixel_on_white(size.w, size.h, depth(), seed), screen, depth(),
                            level(), tables, "dark pixel on white");
        }
    }
}

// Tables that are not the bit repetition: at 15 and 16 bits the filter must look them up.
TEST_P(EveryTarget, FollowsUnusualTables) {
    FilterTables changed = bit_repeat_tables();
    changed.scale5[3] = 30;
    changed.scale6[5] = 17;
    for (const FilterTables &tables : {floor_tables(), changed}) {
        const Picture screen = random_picture(100, 70, depth(), 9);
        expect_as_model(random_picture(100, 70, depth(), 10), screen, depth(), level(), tables,
                        "random");
        expect_as_model(blocky_picture(100, 70, depth(), 11), screen, depth(), level(), tables,
                        "blocks");
    }
}

INSTANTIATE_TEST_SUITE_P(TargetsDepthsAndLevels, EveryTarget,
                         ::testing::Combine(::testing::ValuesIn(filter_targets()),
                                            ::testing::Values(15, 16, 32), ::testing::Range(1, 5)),
                         [](const ::testing::TestParamInfo<std::tuple<int64_t, int, int>> &info) {
                             return target_name(std::get<0>(info.param)) + "_depth" +
                                    std::to_string(std::get<1>(info.param)) + "_level" +
                                    std::to_string(std::get<2>(info.param));
                         });

// ---- The choice of the target.

// Each target that runs can be chosen; any other gives the best that runs.
TEST(FilterTargetChoice, TakesTheOneAskedForOrTheBestThatRuns) {
    const std::vector<int64_t> runs = filter_targets();
    ASSERT_FALSE(runs.empty());
    for (int64_t target : runs) {
        SCOPED_TRACE(target_name(target));
        EXPECT_EQ(use_filter_target(target), target);
        EXPECT_EQ(filter_target(), target);
    }
    for (int bit = 0; bit < 63; bit++) {
        const int64_t target = int64_t(1) << bit;
        if (std::find(runs.begin(), runs.end(), target) != runs.end())
            continue;
        SCOPED_TRACE(bit);
        EXPECT_EQ(use_filter_target(target), runs.front());
        EXPECT_EQ(filter_target(), runs.front());
    }
}

// Without a choice the best target serves, the first.
TEST(FilterTargetChoice, FirstUseTakesTheBest) {
    EXPECT_EQ(filter_target(), filter_targets().front());
}

} // namespace
