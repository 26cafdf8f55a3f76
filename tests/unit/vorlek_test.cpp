/*
 * Exercises the Vorlek creature through the shared game globals: the players array, the key array,
 * the food position and age, num_players and the colour settings. Each test places living vorleks
 * with place(), which lays the body straight and marks the points past BUILT_POINTS so that stray
 * writes show. It then calls update(), step() or a drawing method and checks heads, headings,
 * lengths, food and pixels. Tests reseed rand() before construction and before any step that may
 * eat, so drawn values and new food can be predicted. Every slot starts dead, so only placed
 * vorleks meet.
 */
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/field.h"
#include "game/vorlek.h"
#include "support/support.h"

namespace {

// 800 x 600 with four players: the field is 800 x 535, the status area starts at 535.
constexpr int W = 800;
constexpr int H = 535;
// The base from which the bottom-edge arrow positions are measured in EdgeArrowsFollowTheHead.
constexpr int B = 540;
// place() writes this value into every unbuilt point, so tail_untouched can spot any write there.
constexpr float SENTINEL = -12345.0f;

// The wrap (or fold) of v into 0..size that one step applies, stored as T, and the same
// wrap repeated until v lies inside: what a long frame should come to.
template <typename T> T wrapped_once(T v, double size) {
    // The comparison runs in double and only the result is cast back to T, so a value exactly on
    // an edge stays. For size 800, 800 is kept, 800.5f gives 0.5f and -0.5f gives 799.5f.
    if (v > size)
        return (T)(v - size);
    if (v < 0)
        return (T)(v + size);
    return v;
}

// The loop bound casts size to T, so for a float heading the upper bound is 6.28f, a hair above
// 6.28. For example, -1e-9f plus 6.28 rounds to 6.28f and stops there, and 4003 with size 800
// wraps five times to 3.
template <typename T> T wrapped_until_inside(T v, double size) {
    v = wrapped_once(v, size);
    while (v < 0 || v > (T)size)
        v = wrapped_once(v, size);
    return v;
}

class VorlekTest : public ::testing::Test {
  protected:
    // num_players 4 in an 800 x 600 mode gives the 800 x 535 field. Every slot starts dead, so
    // only slots a test places take part in contact checks. Every slot is a human on the arrow
    // keys with RGB colour.
    void SetUp() override {
        ASSERT_TRUE(test_set_mode(32, 800, 600));
        num_players = 4;
        for (int i = 0; i < MAX_PLAYERS; i++) {
            player_keys[i] = {KEY_LEFT, KEY_RIGHT, KEY_UP};
            player_is_computer[i] = false;
            player_color_method[i] = COLOR_METHOD_RGB;
            players[i].dead = true;
        }
        // key is global library state. Clearing it here and in TearDown keeps one test's held keys
        // from steering the next test.
        key[KEY_LEFT] = key[KEY_RIGHT] = key[KEY_UP] = 0;
        food_x = 600;
        food_y = 450;
        food_age = 100;
        bar_scale = 1.0f;
    }

    void TearDown() override { key[KEY_LEFT] = key[KEY_RIGHT] = key[KEY_UP] = 0; }

    // A living vorlek with its body laid straight behind the head, the points beyond the
    // built ones marked so that a stray write shows.
    static Vorlek &place(int slot, float hx, float hy, float heading, float length = 50,
                         float target = 50) {
        // Returns a reference into the global players array, so a later place() on the same slot
        // overwrites this vorlek.
        Vorlek &v = players[slot];
        v.index = slot;
        v.heading = heading;
        v.length = length;
        v.target_length = target;
        v.dead = false;
        v.color = makecol(200, 100, 50);
        const double c = std::cos((double)heading);
        const double s = std::sin((double)heading);
        v.x[0] = hx;
        v.y[0] = hy;
        // Each built point is computed from the head directly in double, k pixels back along the
        // heading. The spacing is one pixel with no rounding piling up.
        for (int k = 1; k < BUILT_POINTS; k++) {
            v.x[k] = (float)(hx - k * c);
            v.y[k] = (float)(hy - k * s);
        }
        for (int k = BUILT_POINTS; k < MAX_POINTS; k++)
            v.x[k] = v.y[k] = SENTINEL;
        return v;
    }

    static bool tail_untouched(const Vorlek &v) {
        for (int k = BUILT_POINTS; k < MAX_POINTS; k++) {
            if (v.x[k] != SENTINEL || v.y[k] != SENTINEL)
                return false;
        }
        return true;
    }
};

// ---------------------------------------------------------------------------------------
// Construction

TEST_F(VorlekTest, ConstructionDrawsHeadingPlaceAndColourInOrder) {
    num_players = 8; // the field is 800 x 475
    const int methods[] = {COLOR_METHOD_RGB, COLOR_METHOD_ALWAYS_RANDOM, COLOR_METHOD_PREDEFINED,
                           COLOR_METHOD_RANDOM_NOW};
    for (int i = 0; i < MAX_PLAYERS; i++) {
        player_color_method[i] = methods[i % 4];
        player_red[i] = 10 * i;
        player_green[i] = 20 * i;
        player_blue[i] = 30 * i;
    }

    // The constructors run in slot order from one seed. The draws are then replayed from the same
    // seed to predict each value.
    srand(2024);
    for (int i = 0; i < MAX_PLAYERS; i++)
        new (&players[i]) Vorlek(i);
    // This is the value drawn right after all eight constructors. Matching it at the end proves
    // they drew nothing beyond the replayed values.
    const int next = rand();

    srand(2024);
    bool wide_heading = false;
    for (int i = 0; i < MAX_PLAYERS; i++) {
        SCOPED_TRACE(i);
        const Vorlek &v = players[i];
        // Per slot, the draws come as heading, x and y, then blue, green and red for an
        // always-random colour. rand() % 628000 scaled by 0.00001 gives a heading from 0 up to
        // 6.27999.
        const float heading = (float)((rand() % 628000) * 0.00001);
        const float x0 = (float)(rand() % 800);
        const float y0 = (float)(rand() % 475);
        int color;
        if (methods[i % 4] == COLOR_METHOD_ALWAYS_RANDOM) {
            const int b = rand() % 256;
            const int g = rand() % 256;
            const int r = rand() % 256;
            color = makecol(r, g, b);
        } else {
            // The other three methods take the configured channels without drawing.
            color = makecol(10 * i, 20 * i, 30 * i);
        }
        EXPECT_EQ(v.index, i);
        EXPECT_EQ(v.heading, heading);
        EXPECT_EQ(v.x[0], x0);
        EXPECT_EQ(v.y[0], y0);
        EXPECT_EQ(v.color, color);
        EXPECT_FALSE(v.dead);
        EXPECT_EQ(v.length, 0.0f);
        EXPECT_EQ(v.target_length, 50.0f);
        wide_heading = wide_heading || heading > 0.33f;

        // Each point one pixel behind its predecessor, rounded to float at every step.
        const double c = std::cos((double)heading);
        const double s = std::sin((double)heading);
        float ex = x0, ey = y0;
        int mismatches = 0;
        for (int k = 1; k < BUILT_POINTS; k++) {
            ex = (float)(ex - c);
            ey = (float)(ey - s);
            mismatches += v.x[k] != ex || v.y[k] != ey;
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_NEAR(v.x[1] - v.x[0], -c, 1e-4);
        EXPECT_NEAR(v.y[1] - v.y[0], -s, 1e-4);
    }
    EXPECT_EQ(rand(), next);
    EXPECT_TRUE(wide_heading) << "start headings should span the whole turn";
}

// Construction draws three values, the heading and the place. An always-random colour draws three
// more. Any other method takes the configured red, which the replaced preset colour shows.
TEST_F(VorlekTest, ConstructionColourTakesThreeOrSixValues) {
    struct Case {
        int method;
        int draws;
    };
    const Case cases[] = {{COLOR_METHOD_RGB, 3},
                          {COLOR_METHOD_PREDEFINED, 3},
                          {COLOR_METHOD_RANDOM_NOW, 3},
                          {COLOR_METHOD_ALWAYS_RANDOM, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        player_color_method[3] = c.method;
        player_red[3] = 255;
        player_green[3] = 0;
        player_blue[3] = 0;
        players[3].color = 12345;
        srand(77);
        new (&players[3]) Vorlek(3);
        const int next = rand();
        srand(77);
        for (int i = 0; i < c.draws; i++)
            rand();
        // Skipping the expected number of draws after the same seed must land on the value drawn
        // right after construction.
        EXPECT_EQ(rand(), next);
        if (c.method != COLOR_METHOD_ALWAYS_RANDOM) {
            EXPECT_EQ(players[3].color, makecol(255, 0, 0));
        }
    }
}

TEST_F(VorlekTest, MatchFieldIsTheScreenAboveTheStatusArea) {
    const VorlekField f = match_field();
    EXPECT_EQ(f.width, 800);
    EXPECT_EQ(f.height, 535);
    EXPECT_EQ(f.slots, 4);
    EXPECT_FALSE(f.all_computer);
}

// ---------------------------------------------------------------------------------------
// The step

TEST_F(VorlekTest, HeadWrapsStrictlyBeyondTheEdges) {
    struct Case {
        float x, y, wrapped_x, wrapped_y;
    };
    const Case cases[] = {
        {800, 300, 800, 300},          {800.5f, 300, 0.5f, 300}, {-0.5f, 300, 799.5f, 300},
        {400, 535, 400, 535},          {400, 535.5f, 400, 0.5f}, {400, -0.5f, 400, 534.5f},
        {800.5f, -0.5f, 0.5f, 534.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Vorlek &v = place(0, c.x, c.y, 0);
        v.update(1);
        // Heading 0: the move after the wrap adds exactly one pixel along x.
        EXPECT_EQ(v.x[0], (float)(c.wrapped_x + 1.0));
        EXPECT_EQ(v.y[0], c.wrapped_y);
    }
}

TEST_F(VorlekTest, EatingReachGrowthAndNewFood) {
    struct Case {
        float dx, dy;
        bool eaten;
    };
    const Case cases[] = {
        {7, 0, false}, {0, 7, false}, {-7, 0, false}, {6.9f, 6.9f, true}, {-6.9f, -6.9f, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        // With food at (400, 300), these cases show the reach is judged per axis. An offset of 7
        // along one axis misses, while 6.9 along both, about 9.76 away, eats.
        food_x = 400;
        food_y = 300;
        food_age = 55;
        Vorlek &v = place(0, 400 + c.dx, 300 + c.dy, 0, 60, 60);
        // After eating, point 170 is the new target plus 100, that is 70 + 100. It takes point
        // 169's value, while every non-eating case leaves it as placed.
        const float x169 = v.x[169], y169 = v.y[169], x170 = v.x[170];
        // The new food is drawn as rand() % W, then rand() % H. Reseeding before the step lets the
        // test predict it.
        srand(5);
        const int fx = rand() % W;
        const int fy = rand() % H;
        srand(5);
        v.update(1);
        if (c.eaten) {
            EXPECT_EQ(v.target_length, 70.0f);
            EXPECT_EQ(v.x[170], x169);
            EXPECT_EQ(v.y[170], y169);
            EXPECT_EQ(food_x, fx);
            EXPECT_EQ(food_y, fy);
            EXPECT_EQ(food_age, 0.0f);
        } else {
            EXPECT_EQ(v.target_length, 60.0f);
            EXPECT_EQ(v.x[170], x170);
            EXPECT_EQ(food_x, 400);
            EXPECT_EQ(food_y, 300);
            EXPECT_EQ(food_age, 55.0f);
        }
    }
}

TEST_F(VorlekTest, ContactReachWithAnotherVorlek) {
    struct Case {
        float dx, dy;
        bool touches;
    };
    const Case cases[] = {{10, 0, false},     {0, 10, false},      {-10, -10, false},
                          {9.9f, 9.9f, true}, {-9.9f, 9.9f, true}, {0, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        Vorlek &v = place(0, 400, 300, 0);
        Vorlek &other = place(1, 200, 100, 0);
        // Slot 1's point 30 is moved near slot 0's head. An offset of 10 along an axis misses,
        // while 9.9 along both touches and lowers the target by dt, here 1.
        other.x[30] = 400 + c.dx;
        other.y[30] = 300 + c.dy;
        v.update(1);
        EXPECT_EQ(v.target_length, c.touches ? 49.0f : 50.0f);
    }
}

TEST_F(VorlekTest, EachTouchedVorlekLowersTheTargetOnce) {
    struct Case {
        const char *name;
        unsigned touching; // slots with points at the head
        unsigned dead;
        int own_point; // own point put at the head, or -1
        int other_point;
        double expected_drop;
    };
    // Slots are bits: 0x2 is slot 1 and 0xE is slots 1 to 3. 0x10 is slot 4, at num_players, and
    // is never scanned. Each touched living vorlek costs dt once, so three others cost 7.5 and
    // adding its own point 40 makes 10. With length 50, point 149 is the last one scanned.
    const Case cases[] = {
        {"one other, many points", 0x2, 0, -1, 30, 2.5},
        {"three others", 0xE, 0, -1, 30, 7.5},
        {"three others and itself", 0xE, 0, 40, 30, 10},
        {"dead other", 0x2, 0x2, -1, 30, 0},
        {"slot beyond num_players", 0x10, 0, -1, 30, 0},
        {"last point scanned", 0x2, 0, -1, 149, 2.5},
        {"beyond length + 100", 0x2, 0, -1, 150, 0},
        {"head of the other", 0x2, 0, -1, 0, 2.5},
    };
    const double dt = 2.5;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vorlek &v = place(0, 400, 300, 0, 50, 50);
        for (int j = 1; j < 5; j++) {
            Vorlek &other = place(j, 100, 50.0f + 20 * j, 0, 50, 50);
            if (c.touching & (1u << j)) {
                other.x[c.other_point] = 401;
                other.y[c.other_point] = 301;
                // Points 31 to 59 also sit at the head, so counting a touch per point would drop
                // the target far more than dt.
                if (c.other_point == 30) {
                    for (int k = 31; k < 60; k++) {
                        other.x[k] = 402;
                        other.y[k] = 299;
                    }
                }
            }
            other.dead = (c.dead & (1u << j)) != 0;
        }
        if (c.own_point >= 0) {
            v.x[c.own_point] = 401;
            v.y[c.own_point] = 302;
        }
        v.update(dt);
        EXPECT_FLOAT_EQ(v.target_length, (float)(50 - c.expected_drop));
    }
}

TEST_F(VorlekTest, SelfContactCountsFromPointTwentyUpToTheTarget) {
    struct Case {
        int point;
        float length, target;
        bool touches;
    };
    // Own points below 20 never count. With length 0 and target 50, point 120 still touches, so
    // the self scan ends at the target plus 99, here 149, not at the length.
    const Case cases[] = {
        {19, 50, 50, false},  {20, 50, 50, true}, {149, 50, 50, true},
        {150, 50, 50, false}, {120, 0, 50, true}, {5, 50, 50, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.point);
        Vorlek &v = place(0, 400, 300, 0, c.length, c.target);
        v.x[c.point] = 403;
        v.y[c.point] = 297;
        v.update(1);
        EXPECT_EQ(v.target_length, c.touches ? c.target - 1 : c.target);
    }
}

TEST_F(VorlekTest, LengthEasesTowardTheTargetAndDiesBelowZero) {
    struct Case {
        float length, target;
        double dt;
        float expected;
        bool dead;
    };
    // Length moves toward the target by dt and stops on it: 10 toward 50 gives 11, or 12.5 with dt
    // 2.5, and 49.95 lands on 50. Only a length below zero kills. 0.5 toward 0 ends alive at 0,
    // while 0 toward -5 ends dead at -1.
    const Case cases[] = {
        {49.95f, 50, 1, 50, false},     {10, 50, 1, 11, false},       {10, 50, 2.5, 12.5f, false},
        {50, 10, 1, 49, false},         {30, 30.5f, 1, 30.5f, false}, {0.5f, 0, 1, 0, false},
        {10, 12.05f, 1, 12.05f, false}, {0, -5, 1, -1, true},         {0, -0.5f, 1, -0.5f, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " -> " << c.target);
        Vorlek &v = place(0, 400, 300, 0, c.length, c.target);
        v.update(c.dt);
        EXPECT_FLOAT_EQ(v.length, c.expected);
        EXPECT_EQ(v.dead, c.dead);
        // Dying or not, the step moves the head to its end.
        EXPECT_FLOAT_EQ(v.x[0], (float)(400 + c.dt));
    }
}

TEST_F(VorlekTest, HumanSteeringReadsTheSlotKeys) {
    struct Case {
        bool left, right, faster;
        double turn;
        double speed;
    };
    const Case cases[] = {
        {false, false, false, 0, 1}, {false, true, false, 0.05, 1}, {true, false, false, -0.05, 1},
        {true, true, false, 0, 1},   {false, false, true, 0, 2},    {false, true, true, 0.05, 2},
    };
    // Slot 2 steers with A, D and W. The arrow keys, held for the other slots, must be ignored.
    // Right adds 0.05 to the heading, left subtracts it, both together cancel, and the faster key
    // doubles the one-pixel move.
    player_keys[2] = {KEY_A, KEY_D, KEY_W};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << c.right << c.faster);
        Vorlek &v = place(2, 400, 300, 1.0f);
        key[KEY_A] = c.left;
        key[KEY_D] = c.right;
        key[KEY_W] = c.faster;
        key[KEY_LEFT] = key[KEY_RIGHT] = key[KEY_UP] = 1; // another slot's keys
        v.update(1);
        const double heading = 1.0 + c.turn;
        EXPECT_NEAR(v.heading, heading, 1e-6);
        EXPECT_NEAR(v.x[0] - 400, c.speed * std::cos(heading), 1e-4);
        EXPECT_NEAR(v.y[0] - 300, c.speed * std::sin(heading), 1e-4);
    }
    key[KEY_A] = key[KEY_D] = key[KEY_W] = 0;
}

TEST_F(VorlekTest, ComputerSteersTowardTheFoodAndSpurtsWhenAligned) {
    struct Case {
        const char *name;
        float x, y, heading;
        int food_x, food_y;
        double turned; // heading after the turn, before the fold
        double speed;
    };
    // At (790, 300), food at x 5 is 15 pixels away across the right edge, at angle 0. Heading 0.5
    // is 0.5 off, so it turns left to 0.45 at single speed. At y 5, food at y 530 lies 10 above
    // across the top, angle about 4.71. Heading 4.9 turns to 4.85 and spurts.
    const Case cases[] = {
        {"straight ahead", 400, 300, 0, 500, 300, -0.05, 2},
        {"straight behind", 400, 300, 0, 300, 300, -0.05, 1},
        {"slightly right, spurt", 400, 300, 0, 500, 330, 0.05, 2},
        {"too far right", 400, 300, 0, 500, 350, 0.05, 1},
        {"across the right edge", 790, 300, 0.5f, 5, 300, 0.45, 1},
        {"across the bottom edge", 400, 5, 4.9f, 400, 530, 4.85, 2},
    };
    player_is_computer[0] = true;
    key[KEY_LEFT] = key[KEY_UP] = 1; // ignored by the computer
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        food_x = c.food_x;
        food_y = c.food_y;
        Vorlek &v = place(0, c.x, c.y, c.heading);
        v.update(1);
        // Only a turned heading below 0 folds here: -0.05 becomes 6.23.
        double folded = c.turned < 0 ? c.turned + 6.28 : c.turned;
        EXPECT_NEAR(v.heading, folded, 1e-5);
        // The move goes along the turned heading, before its fold.
        EXPECT_NEAR(v.x[0] - c.x, c.speed * std::cos(c.turned), 1e-4);
        EXPECT_NEAR(v.y[0] - c.y, c.speed * std::sin(c.turned), 1e-4);
    }
}

TEST_F(VorlekTest, HeadingFoldsOncePerStep) {
    struct Case {
        float heading;
        double folded;
    };
    // One fold per step moves a heading above 6.28 down by 6.28 and one below 0 up by 6.28: 6.30
    // becomes 0.02 and -0.01 becomes 6.27.
    const Case cases[] = {{6.30f, 0.02}, {6.29f, 0.01}, {-0.01f, 6.27}, {3.0f, 3.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.heading);
        Vorlek &v = place(0, 400, 300, c.heading);
        v.update(1);
        EXPECT_NEAR(v.heading, c.folded, 1e-5);
    }
}

TEST_F(VorlekTest, HeadWrapsUntilInsideTheField) {
    struct Case {
        bool along_y;
        float v;
        double expected;
        bool one_wrap; // as every normal step: the same value, bit for bit
    };
    const Case cases[] = {
        {false, 800, 800, true},
        {false, 800.5f, 0.5, true},
        {false, -0.5f, 799.5, true},
        {false, 0, 0, true},
        {false, 1600, 800, true},
        {false, -1e-6f, 800, true}, // rounds to the edge
        {true, 535, 535, true},
        {true, 535.5f, 0.5, true},
        {true, -0.5f, 534.5, true},
        // Moves longer than the field.
        {false, 5 * W + 3, 3, false},
        {false, 5 * W, 800, false},
        {false, -3 * W - 1, 799, false},
        {false, -3 * W, 0, false},
        {false, 2 * W + 0.5f, 0.5, false},
        {true, 5 * H + 3, 3, false},
        {true, -3 * H - 1, 534, false},
        // Far enough for the remainder to take over: still the repeated wrap's value.
        {false, 1000 * W + 3, 3, false},
        {false, 1000 * W, 800, false},
        {false, -1000 * W - 1, 799, false},
        {true, -2000 * H - 0.25f, 534.75, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.along_y ? "y " : "x ") << c.v);
        const int size = c.along_y ? H : W;
        // Each value is first wrapped by the helper. With heading 0 the step adds one pixel along
        // x, so the head after the step is compared with the wrapped value. one_wrap marks values
        // where the repeated wrap equals a single wrap exactly, so these must match a normal step
        // bit for bit.
        const float wrapped = wrapped_until_inside(c.v, size);
        EXPECT_NEAR(wrapped, c.expected, 1e-4);
        if (c.one_wrap) {
            EXPECT_EQ(wrapped, wrapped_once(c.v, size));
        }
        Vorlek &v = place(0, 400, 300, 0);
        (c.along_y ? v.y[0] : v.x[0]) = c.v;
        v.update(1);
        // Heading 0: the move adds exactly one pixel along x and nothing along y.
        EXPECT_EQ(v.x[0], c.along_y ? 401.0f : (float)(wrapped + 1.0));
        EXPECT_EQ(v.y[0], c.along_y ? wrapped : 300.0f);
    }

    // A head with no place, or beyond any frame the timer can measure, still comes inside
    // at once.
    const float inf = INFINITY;
    // NaN and the infinities have no place to wrap from. The test requires only that the head ends
    // within one move of the field. For a human at heading 0 it must land at (1, 0), the origin
    // plus the move.
    const float absurd[] = {NAN, inf, -inf, 1e30f, -3e38f};
    for (bool computer : {false, true}) {
        player_is_computer[0] = computer; // it measures the way to the food from the head
        for (float a : absurd) {
            SCOPED_TRACE(testing::Message() << a << (computer ? ", computer" : ""));
            Vorlek &v = place(0, 400, 300, 0);
            v.x[0] = a;
            v.y[0] = a;
            v.update(1);
            // A computer may spurt and move two pixels in the step, while a human here moves one.
            const float move = computer ? 2 : 1;
            EXPECT_GE(v.x[0], -move);
            EXPECT_LE(v.x[0], W + move);
            EXPECT_GE(v.y[0], -move);
            EXPECT_LE(v.y[0], H + move);
            if (!computer && !std::isfinite(a)) {
                EXPECT_EQ(v.x[0], 1.0f);
                EXPECT_EQ(v.y[0], 0.0f);
            }
        }
    }
}

TEST_F(VorlekTest, HeadingFoldsUntilInsideTheTurn) {
    struct Case {
        float heading;
        double expected;
        bool one_fold; // as every normal step: the same value, bit for bit
    };
    // Many-round values fold to the remainder of 6.28: 20 minus three turns gives 1.16, -20 plus
    // four gives 5.12, and 1000 minus 159 turns gives 1.48. 6.28f lies slightly above 6.28 in
    // double, so it folds to about 0.
    const Case cases[] = {
        {6.30f, 0.02, true},
        {6.29f, 0.01, true},
        {-0.01f, 6.27, true},
        {3.0f, 3.0, true},
        {0, 0, true},
        {6.28f, 0, true},     // above 6.28 in double: folded
        {-1e-9f, 6.28, true}, // rounds to 6.28f, which is inside
        {12.56f, 6.28, true}, // one fold lands on 6.28f
        // Turns of many rounds in one frame.
        {20, 1.16, false},
        {-20, 5.12, false},
        {31, 5.88, false},
        {12.57f, 0.01, false},
        {-6.29f, 6.27, false},
        {-6.28f, 6.28, false},
        // Far enough for the remainder to take over.
        {1000, 1.48, false},
        {-1000, 4.80, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.heading);
        Vorlek &v = place(0, 400, 300, 0);
        v.heading = c.heading;
        v.update(1); // no key held: no turn
        EXPECT_NEAR(v.heading, c.expected, 1e-4);
        EXPECT_GE(v.heading, 0.0f);
        EXPECT_LE(v.heading, 6.28f);
        // Below 100 the step must match the repeated fold exactly. Farther out, only nearness
        // within 1e-4 is required.
        if (std::fabs(c.heading) < 100) {
            EXPECT_EQ(v.heading, wrapped_until_inside(c.heading, 6.28));
        }
        if (c.one_fold) {
            EXPECT_EQ(v.heading, wrapped_once(c.heading, 6.28));
        }
    }

    const float inf = INFINITY;
    // A heading with no direction sends the head to NaN; the fold, the next wrap and the
    // body's wraps bring every point back onto the field.
    const float absurd[] = {NAN, inf, -inf, 3e38f};
    for (bool computer : {false, true}) {
        player_is_computer[0] = computer;
        for (float a : absurd) {
            SCOPED_TRACE(testing::Message() << a << (computer ? ", computer" : ""));
            Vorlek &v = place(0, 400, 300, 0);
            v.heading = a;
            v.update(1);
            // Non-finite headings end at 0. The second step then checks that points 0 to 150 lie
            // within two pixels of the field.
            EXPECT_GE(v.heading, 0.0f);
            EXPECT_LE(v.heading, 6.28f);
            if (!std::isfinite(a)) {
                EXPECT_EQ(v.heading, 0.0f);
            }
            v.update(1);
            int outside = 0;
            for (int k = 0; k <= 150; k++)
                outside += !(v.x[k] >= -2 && v.x[k] <= W + 2 && v.y[k] >= -2 && v.y[k] <= H + 2);
            EXPECT_EQ(outside, 0);
        }
    }
}

TEST_F(VorlekTest, ComputerSteersFromAHeadingOfManyTurnsAsFromItsFold) {
    // A heading many turns out steers as the same heading folded into 0..6.28: toward the
    // food, and at double speed only when the food lies ahead.
    struct Case {
        float heading;
        double food_angle; // direction from the head to the food
        double turn;
        double speed;
    };
    const Case cases[] = {
        // In the turn, one fold of the difference at its ends.
        {0, 0.01, 0.05, 2},    // the difference just below 0 folds to just below 6.28
        {6.28f, 0, -0.05, 2},  // just above 6.28 folds to just above 0
        {3.0f, -3.1, 0.05, 2}, // 6.1: food 0.18 to the right, across the ends
        // 20 is 1.16 after three folds; -20 is 5.12 after four.
        {20, 1.0, -0.05, 2},
        {20, 1.4, 0.05, 2},
        {20, -0.5, -0.05, 1},
        {20, 2.8, 0.05, 1},
        {-20, -1.4, -0.05, 2},
        {-20, -0.9, 0.05, 2},
        {-20, 1.5, 0.05, 1},
        {-20, 3.5, -0.05, 1},
        // 1.16 after a hundred folds.
        {1.16f + 628, 1.0, -0.05, 2},
        {1.16f + 628, 2.8, 0.05, 1},
    };
    player_is_computer[0] = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.heading << " to " << c.food_angle);
        // The food sits 200 pixels from the head along food_angle, rounded to whole pixels, so the
        // angle is close but not exact.
        food_x = (int)std::lround(400 + 200 * std::cos(c.food_angle));
        food_y = (int)std::lround(300 + 200 * std::sin(c.food_angle));
        Vorlek &v = place(0, 400, 300, 0);
        v.heading = c.heading;
        v.update(1);
        const float turned = (float)(c.heading + c.turn);
        // The expected heading is the turn applied to the unfolded heading, then folded into
        // 0..6.28, within 1e-3 to allow for float rounding of large headings.
        EXPECT_NEAR(v.heading, wrapped_until_inside(turned, 6.28), 1e-3);
        // The distance moved gives the speed: 2 when the food lies ahead, 1 otherwise.
        EXPECT_NEAR(std::hypot(v.x[0] - 400.0, v.y[0] - 300.0), c.speed, 1e-4);
    }
}

TEST_F(VorlekTest, LongFramesInAMatch) {
    // Frames of 5 s and of hours: moves longer than the field, turns of many rounds.
    struct Case {
        const char *name;
        bool computer, left, right, faster;
        double dt;
    };
    const Case cases[] = {
        {"human straight on, faster", false, false, false, true, 600},
        {"human turning right, faster", false, false, true, true, 600},
        {"human turning left", false, true, false, false, 600},
        {"computer", true, false, false, false, 600},
        {"human, hours", false, false, true, true, 1e6},
        {"computer, hours", true, false, false, false, 1e6},
    };
    int single_speed = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        player_is_computer[0] = c.computer;
        key[KEY_LEFT] = c.left;
        key[KEY_RIGHT] = c.right;
        key[KEY_UP] = c.faster;
        food_x = 600;
        food_y = 450;
        Vorlek &v = place(0, 400, 300, 1.0f, 2000, 2000);
        // This is the largest move one frame may make: dt at single speed, or twice that when
        // faster is held or a computer may spurt.
        const double move = c.dt * (c.faster || c.computer ? 2 : 1);
        for (int frame = 0; frame < 5; frame++) {
            SCOPED_TRACE(frame);
            v.update(c.dt);
            EXPECT_GE(v.heading, 0.0f);
            EXPECT_LE(v.heading, 6.28f);
            // At most one move beyond the field: the next step wraps it in.
            EXPECT_GE(v.x[0], -move);
            EXPECT_LE(v.x[0], W + move);
            EXPECT_GE(v.y[0], -move);
            EXPECT_LE(v.y[0], H + move);
            int outside = 0;
            // Points from 1 up to the length plus BODY_EXTRA_POINTS are the ones the chain pulls,
            // so each must lie on the field.
            const int last = (int)v.length + BODY_EXTRA_POINTS;
            for (int k = 1; k <= last; k++)
                outside += v.x[k] < 0 || v.x[k] > W || v.y[k] < 0 || v.y[k] > H;
            EXPECT_EQ(outside, 0) << "of " << last << " pulled points";
            if (!c.computer)
                continue;

            // The next short frame steers as it would for a vorlek that never had a long
            // one, at the same place with the same heading: the same turn and speed.
            player_is_computer[5] = true;
            const float hx = wrapped_until_inside(v.x[0], W);
            const float hy = wrapped_until_inside(v.y[0], H);
            Vorlek &twin = place(5, hx, hy, v.heading, 2000, 2000);
            // Either vorlek may eat, so the food is restored between the two steps and rand is
            // reseeded to give both the same new food.
            const int fx = food_x, fy = food_y;
            srand(frame); // the same new food, should either of them eat
            twin.update(1);
            food_x = fx;
            food_y = fy;
            srand(frame);
            v.update(1);
            EXPECT_EQ(v.heading, twin.heading);
            EXPECT_EQ(v.x[0], twin.x[0]);
            EXPECT_EQ(v.y[0], twin.y[0]);
            const double moved = std::hypot(twin.x[0] - hx, twin.y[0] - hy);
            // A move far from 2 marks a frame at single speed. The final check needs at least one
            // such frame, so the non-spurt path is covered.
            single_speed += std::fabs(moved - 2) > 0.5;
            // The twin is set dead again, as SetUp left every slot.
            twin.dead = true;
        }
    }
    EXPECT_GT(single_speed, 0) << "no short frame with the food off the heading";
}

TEST_F(VorlekTest, BodyFollowsTheHeadAcrossAnEdge) {
    struct Point {
        double x, y;
    };
    struct Case {
        const char *name;
        float x, y, heading;
        bool check_points;
        Point first[3]; // head, points 1 and 2 after the step
    };
    // After one step, each point must lie one pixel from the one before, measured the short way
    // round the field. On the right edge the head at 800.5 wraps to 0.5 and moves to 1.5, leaving
    // point 1 at 0.5 and point 2 at 799.5.
    const Case cases[] = {
        {"right edge", 800.5f, 300, 0, true, {{1.5, 300}, {0.5, 300}, {799.5, 300}}},
        {"left edge", -0.5f, 300, 3.1415927f, true, {{798.5, 300}, {799.5, 300}, {0.5, 300}}},
        {"bottom edge", 400, 535.5f, 1.5707964f, true, {{400, 1.5}, {400, 0.5}, {400, 534.5}}},
        {"top edge", 400, -0.5f, 4.712389f, true, {{400, 533.5}, {400, 534.5}, {400, 0.5}}},
        {"corner", 800.5f, 535.5f, 0.7853982f, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vorlek &v = place(0, c.x, c.y, c.heading, 50, 50);
        v.update(1);
        int stretched = 0, outside = 0;
        for (int k = 1; k <= 150; k++) {
            double dx = std::fabs(v.x[k] - v.x[k - 1]);
            double dy = std::fabs(v.y[k] - v.y[k - 1]);
            // A jump of more than half the field counts as an edge crossing and is measured round
            // the other side: 799.5 to 0.5 gives 799, counted as 1.
            if (dx > W / 2)
                dx = W - dx;
            if (dy > H / 2)
                dy = H - dy;
            stretched += std::fabs(std::hypot(dx, dy) - 1) > 1e-3;
            outside += v.x[k] < 0 || v.x[k] > W || v.y[k] < 0 || v.y[k] > H;
        }
        EXPECT_EQ(stretched, 0);
        EXPECT_EQ(outside, 0);
        if (!c.check_points)
            continue;
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(v.x[k], c.first[k].x, 0.01);
            EXPECT_NEAR(v.y[k], c.first[k].y, 0.01);
        }
    }
}

TEST_F(VorlekTest, ChainPullsUpToLengthPlusExtraPoints) {
    Vorlek &v = place(0, 400, 300, 0, 57.3f, 57.3f);
    // With length 57.3 the chain reaches (int)57.3 + 100 = 157. Point 157 is pulled back into line
    // and point 158 is left alone.
    v.x[157] = 200; // out of line: pulled back to one pixel behind point 156
    v.x[158] = 200; // beyond (int)length + 100: stays
    v.update(1);
    EXPECT_NEAR(v.x[157], v.x[156] - 1, 1e-4);
    EXPECT_EQ(v.x[158], 200.0f);
}

TEST_F(VorlekTest, GrowthStopsAtTheBuiltPoints) {
    // The largest target plus the extra points must land on the last built point, so growth can
    // never pull or copy past the built points.
    EXPECT_EQ((int)MAX_TARGET_LENGTH + BODY_EXTRA_POINTS, BUILT_POINTS - 1);
    struct Case {
        float target;
        float expected;
    };
    // 65320 grows by 10 to 65330, while 65330 and the maximum itself end capped at
    // MAX_TARGET_LENGTH.
    const Case cases[] = {
        {65320, 65330}, {65330, MAX_TARGET_LENGTH}, {MAX_TARGET_LENGTH, MAX_TARGET_LENGTH}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        food_x = 400;
        food_y = 300;
        // Shorter than the target, so that the chain stays below the copied point.
        Vorlek &v = place(7, 400, 300, 0, c.target - 10, c.target);
        v.update(1);
        EXPECT_EQ(v.target_length, c.expected);
        EXPECT_TRUE(tail_untouched(v));
        // The copy after eating lands at most on the last built point.
        const int n = (int)v.target_length;
        // After eating, point target + 100 takes the value of point target + 99. At the cap this
        // is still a built point, and tail_untouched shows nothing past it changed.
        EXPECT_EQ(v.x[n + 100], v.x[n + 99]);
        EXPECT_EQ(v.y[n + 100], v.y[n + 99]);
    }
}

TEST_F(VorlekTest, ScansChainAndDrawingStayWithinTheBuiltPoints) {
    // Lengths beyond any that the rules reach, as a stray state might hold them. Points
    // stored but never built lie at the head and must not count.
    Vorlek &v = place(0, 400, 300, 0, 65500, 65500);
    Vorlek &other = place(1, 100, 100, 0, 65500, 65500);
    other.x[BUILT_POINTS + 4] = 401;
    other.y[BUILT_POINTS + 4] = 301;
    v.update(1);
    EXPECT_EQ(v.target_length, 65500.0f);
    EXPECT_TRUE(tail_untouched(v));

    Vorlek &self = place(0, 400, 300, 0, 65500, 65500);
    self.x[BUILT_POINTS + 4] = 401;
    self.y[BUILT_POINTS + 4] = 301;
    self.update(1);
    EXPECT_EQ(self.target_length, 65500.0f);

    Vorlek &w = place(0, 400, 300, 0, 65500, 65500);
    // other is still slot 1 from the first placement. Its last built point now touches the head
    // and lowers w's target by 1.
    other.x[BUILT_POINTS - 1] = 401; // the last built point still counts
    other.y[BUILT_POINTS - 1] = 301;
    w.update(1);
    EXPECT_EQ(w.target_length, 65499.0f);

    BITMAP *bmp = create_bitmap(800, 600);
    ASSERT_NE(bmp, nullptr);
    clear_to_color(bmp, 0);
    Vorlek &d = place(2, 400, 300, 0, 65500, 65500);
    d.x[BUILT_POINTS + 4] = 300;
    d.y[BUILT_POINTS + 4] = 200;
    d.draw(bmp);
    // The unbuilt point at (300, 200) must get no disc.
    EXPECT_NE(getpixel(bmp, 300, 200), d.color);
    destroy_bitmap(bmp);
}

TEST_F(VorlekTest, CopyAfterEatingSkipsIndexesBelowZero) {
    struct Case {
        float length, target;
        int copied; // point that takes its predecessor's place, or -1
    };
    // The last length keeps the chain (up to point 4) short of the copied point.
    const Case cases[] = {{10, -200, -1}, {10, -110, -1}, {-97.5f, -105, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        food_x = 400;
        food_y = 300;
        // Slot 0 lies just before slot 1's points: distinct values show a stray copy.
        place(0, 100, 100, 0);
        players[0].dead = true;
        for (int k = BUILT_POINTS; k < MAX_POINTS; k++)
            players[0].y[k] = (float)k;
        std::vector<unsigned char> before(sizeof(Vorlek));
        std::memcpy(before.data(), &players[0], sizeof(Vorlek));
        Vorlek &v = place(1, 400, 300, 0, c.length, c.target);
        const float pred = c.copied > 0 ? v.x[c.copied - 1] : 0;
        v.update(1);
        // Eating adds 10 and the head moves one pixel whatever the sign of the target.
        EXPECT_EQ(v.target_length, c.target + 10);
        EXPECT_EQ(v.x[0], 401.0f);
        EXPECT_EQ(std::memcmp(before.data(), &players[0], sizeof(Vorlek)), 0);
        if (c.copied > 0) {
            EXPECT_EQ(v.x[c.copied], pred);
        }
    }
}

TEST_F(VorlekTest, DemoFieldSubstitutesSizeSlotsAndSteering) {
    num_players = 1;
    // step() takes this field in place of the match's. The head wraps at width 512 and food is
    // drawn on 512 x 417. Slot 5 counts although num_players is 1, while slot 6 lies past the six
    // slots. all_computer steers although the held keys would cancel a human's turn. 512.5 wraps
    // to 0.5, within reach of the food at (4, 203).
    const VorlekField demo = {512, 417, 6, true};
    food_x = 4;
    food_y = 203;
    Vorlek &v = place(0, 512.5f, 200, 0); // wraps on the demo's width
    Vorlek &other = place(5, 300, 50, 0); // above num_players, inside the demo's slots
    other.x[10] = 3;
    other.y[10] = 205;
    Vorlek &outside = place(6, 300, 80, 0);
    outside.x[10] = 2;
    outside.y[10] = 198;
    key[KEY_LEFT] = key[KEY_RIGHT] = 1; // a human would not turn at all
    srand(11);
    const int fx = rand() % 512;
    const int fy = rand() % 417;
    srand(11);
    v.step(1, demo);
    EXPECT_EQ(food_x, fx);
    EXPECT_EQ(food_y, fy);
    EXPECT_EQ(v.target_length, 59.0f); // +10 eaten, -1 for slot 5 only
    // remainder folds the heading change into about -3.14..3.14, so a turn either way has size
    // 0.05.
    const double turn = std::remainder(v.heading - 0.0, 6.28);
    EXPECT_NEAR(std::fabs(turn), 0.05, 1e-6);
}

// ---------------------------------------------------------------------------------------
// Drawing

class VorlekDrawTest : public VorlekTest {
  protected:
    // Each drawing test gets its own black 800 x 600 bitmap on top of the base fixture's mode and
    // players.
    void SetUp() override {
        VorlekTest::SetUp();
        bmp = create_bitmap(800, 600);
        ASSERT_NE(bmp, nullptr);
        clear_to_color(bmp, 0);
    }
    void TearDown() override {
        destroy_bitmap(bmp);
        VorlekTest::TearDown();
    }

    // Pixels where text drawn at (x, y) in the 8x8 font would differ from bmp.
    int text_mismatches(BITMAP *target, int x, int y, const char *text, int color) {
        const int w = 8 * (int)std::strlen(text);
        BITMAP *ref = create_bitmap(w, 8);
        clear_to_color(ref, 0);
        // The reference text is drawn with a transparent background. Only whether each pixel
        // equals color is compared, so any other colour counts as background.
        textprintf_ex(ref, font, 0, 0, color, -1, "%s", text);
        int bad = 0;
        for (int j = 0; j < 8; j++) {
            for (int i = 0; i < w; i++)
                bad += (getpixel(ref, i, j) == color) != (getpixel(target, x + i, y + j) == color);
        }
        destroy_bitmap(ref);
        return bad;
    }

    // Counts pixels of color in the rectangle, both corners included.
    int count(BITMAP *target, int color, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; y++) {
            for (int x = x0; x <= x1; x++)
                n += getpixel(target, x, y) == color;
        }
        return n;
    }

    BITMAP *bmp = nullptr;
};

TEST_F(VorlekDrawTest, StatusRowBarAndTexts) {
    struct Case {
        float length, scale;
        int bar_end;
        const char *number;
        int number_x;
    };
    // Slot 2 of four draws on row 570. The bar runs from x 100 to 100 plus the length over
    // bar_scale, truncated, and is 11 rows tall: 57.3 gives 157, 28.65 at scale 2 gives 128, and
    // length 0 still fills column 100. The length times 0.1, with one decimal, is printed 20
    // pixels past the bar's end.
    const Case cases[] = {
        {57.3f, 1, 157, "5.7", 177},
        {57.3f, 2, 128, "5.7", 148},
        {0, 1, 100, "0.0", 120},
        {3.5f, 1, 103, "0.3", 123}, // 3.5f * 0.1f rounds below 0.35 in float
    };
    const int white = makecol(255, 255, 255);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " / " << c.scale);
        clear_to_color(bmp, 0);
        bar_scale = c.scale;
        Vorlek &v = place(2, 400, 300, 0, c.length, c.length);
        v.draw_status(bmp);
        const int row = 600 - 30; // slot 2 of four
        const int bar = (c.bar_end - 100 + 1) * 11;
        EXPECT_EQ(count(bmp, v.color, 100, row, c.bar_end, row + 10), bar);
        // The whole bitmap must hold no other pixel of the vorlek's colour.
        EXPECT_EQ(count(bmp, v.color, 0, 0, 799, 599), bar);
        EXPECT_EQ(text_mismatches(bmp, 10, row, "Player 3: ", white), 0);
        EXPECT_EQ(text_mismatches(bmp, c.number_x, row, c.number, white), 0);
        EXPECT_EQ(count(bmp, white, c.bar_end + 1, row, c.number_x - 1, row + 10), 0);
        EXPECT_EQ(count(bmp, white, 90, row, 99, row + 10), 0);
    }
}

TEST_F(VorlekDrawTest, DiscsOnPointsOneToBelowLengthPlusExtra) {
    Vorlek &v = place(0, 400, 400, 0, 57.3f, 57.3f);
    // Points sit on a grid 25 pixels apart, so their radius-5 discs never merge. With length 57.3,
    // discs go on points 1 to 157, and the head and points from 158 on get none. The +0.9 shows
    // that each point is truncated to whole pixels.
    auto grid_x = [](int k) { return 20 + (k % 30) * 25; };
    auto grid_y = [](int k) { return 20 + (k / 30) * 25; };
    for (int k = 1; k <= 210; k++) {
        v.x[k] = grid_x(k) + 0.9f; // truncated, not rounded
        v.y[k] = grid_y(k) + 0.9f;
    }
    v.draw(bmp);
    EXPECT_NE(getpixel(bmp, 400, 400), v.color) << "the head gets no disc";
    for (int k = 1; k <= 210; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(getpixel(bmp, grid_x(k), grid_y(k)) == v.color, k <= 157);
    }
    // Radius 5 around the truncated point.
    EXPECT_EQ(getpixel(bmp, grid_x(1) + 5, grid_y(1)), v.color);
    EXPECT_NE(getpixel(bmp, grid_x(1) + 6, grid_y(1)), v.color);
    EXPECT_EQ(getpixel(bmp, grid_x(1) - 5, grid_y(1)), v.color);
    EXPECT_NE(getpixel(bmp, grid_x(1) - 6, grid_y(1)), v.color);
}

// Bit flags, so one case can expect two arrows.
enum Arrow { RIGHT = 1, LEFT = 2, DOWN = 4, UP = 8 };

TEST_F(VorlekDrawTest, EdgeArrowsFollowTheHead) {
    struct Case {
        float x, y;
        unsigned arrows;
    };
    // A head less than 75 from the left edge shows an arrow at the right, and one past 725 shows
    // an arrow at the left. Below y 75 the arrow is at the bottom, and past 460 it is at the top.
    // Each arrow is an 11-pixel shaft with two wing points and the label P3. The whole-bitmap
    // count proves nothing else was drawn.
    const Case cases[] = {
        {30.7f, 300.2f, RIGHT}, {10, 10, RIGHT | DOWN}, {75, 300, 0},          {725, 300, 0},
        {74.9f, 300, RIGHT},    {725.5f, 300, LEFT},    {400, 74.9f, DOWN},    {400, 75, 0},
        {400, 460, 0},          {400, 460.5f, UP},      {790, 530, LEFT | UP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        clear_to_color(bmp, 0);
        // A length and target of -100 leave no body point to draw, so only the arrows carry the
        // colour.
        Vorlek &v = place(2, c.x, c.y, 0, -100, -100); // no body discs
        v.draw(bmp);
        const int col = v.color;
        const int hx = (int)c.x, hy = (int)c.y;
        int inside = 0;
        if (c.arrows & RIGHT) {
            EXPECT_EQ(count(bmp, col, 780, hy, 790, hy), 11);
            EXPECT_EQ(getpixel(bmp, 785, hy - 5), col);
            EXPECT_EQ(getpixel(bmp, 785, hy + 5), col);
            EXPECT_EQ(text_mismatches(bmp, 763, hy - 4, "P3", col), 0);
            inside += count(bmp, col, 763, hy - 5, 790, hy + 5);
        }
        if (c.arrows & LEFT) {
            EXPECT_EQ(count(bmp, col, 10, hy, 20, hy), 11);
            EXPECT_EQ(getpixel(bmp, 15, hy - 5), col);
            EXPECT_EQ(getpixel(bmp, 15, hy + 5), col);
            EXPECT_EQ(text_mismatches(bmp, 22, hy - 4, "P3", col), 0);
            inside += count(bmp, col, 10, hy - 5, 37, hy + 5);
        }
        if (c.arrows & DOWN) {
            EXPECT_EQ(count(bmp, col, hx, B - 25, hx, B - 15), 11);
            EXPECT_EQ(getpixel(bmp, hx, 525), col); // the tip
            EXPECT_EQ(getpixel(bmp, hx - 5, B - 20), col);
            EXPECT_EQ(getpixel(bmp, hx + 5, B - 20), col);
            EXPECT_EQ(text_mismatches(bmp, hx - 4, B - 33, "P3", col), 0);
            inside += count(bmp, col, std::max(hx - 5, 0), B - 33, hx + 11, B - 15);
        }
        if (c.arrows & UP) {
            EXPECT_EQ(count(bmp, col, hx, 10, hx, 20), 11);
            EXPECT_EQ(getpixel(bmp, hx - 5, 15), col);
            EXPECT_EQ(getpixel(bmp, hx + 5, 15), col);
            EXPECT_EQ(text_mismatches(bmp, hx - 4, 22, "P3", col), 0);
            inside += count(bmp, col, hx - 5, 10, hx + 11, 29);
        }
        EXPECT_EQ(count(bmp, col, 0, 0, 799, 599), inside) << "pixels outside the arrows";
    }
}

TEST_F(VorlekDrawTest, ArrowsOnASmallerBitmapFollowTheScreen) {
    BITMAP *face = create_bitmap(512, 512);
    ASSERT_NE(face, nullptr);
    struct Case {
        float x, y;
        int pixels_at_top;
    };
    // The arrow bands follow the screen, not the bitmap. x 500 on a 512-wide bitmap draws nothing,
    // and x 30's right-hand arrow lands past the width. y 470 still puts an 11-pixel up arrow at
    // the top.
    const Case cases[] = {{500, 300, 0}, {30, 300, 0}, {300, 470, 11}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        clear_to_color(face, 0);
        Vorlek &v = place(1, c.x, c.y, 0, -100, -100);
        v.draw(face);
        EXPECT_EQ(count(face, v.color, 300, 10, 300, 20), c.pixels_at_top);
        if (c.pixels_at_top == 0) {
            EXPECT_EQ(count(face, v.color, 0, 0, 511, 511), 0);
        }
    }
    destroy_bitmap(face);
}

} // namespace
