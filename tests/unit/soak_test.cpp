// Soak: whole matches played at a fixed step for minutes of game time, stepped and drawn
// into back_buffer as the match loop does, with every invariant that the rules rely on
// checked along the way: indices inside the stored points, no NaN or infinite value, the
// food inside the field.
//
// The short run below takes a few minutes of game time per test. For the long soak on
// demand, set KELVORN_SOAK_MINUTES, best in the sanitizer build:
//   KELVORN_SOAK_MINUTES=20 ./unit_tests --gtest_filter='Soak.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <allegro.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "game/config.h"
#include "game/field.h"
#include "game/fonts.h"
#include "game/frame_clock.h"
#include "game/match.h"
#include "game/video.h"
#include "game/vorlek.h"
#include "support/support.h"
#include "text/ttf.h"

namespace {

constexpr double FRAMES_PER_SECOND = 60;
constexpr double STEP = 120 / FRAMES_PER_SECOND; // dt of one frame, in 1/120 s
constexpr double CI_MINUTES = 5;
// A match is played again from scratch when every vorlek is dead, or after a quarter of
// the soak (at least a minute): the crowd of its first seconds, then the survivors growing.
constexpr double MIN_MATCH_MINUTES = 1;

double soak_minutes() {
    const char *env = getenv("KELVORN_SOAK_MINUTES");
    const double minutes = env ? atof(env) : 0;
    return minutes > 0 ? minutes : CI_MINUTES;
}

struct Figures {
    long frames = 0;
    int matches = 0;
    float longest = 0;
    int deaths = 0;
    long foods = 0;
};

class Soak : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test_set_mode(16, 800, 600));
        ASSERT_EQ(ttf_init(), 0);
        for (TTF_FONT *&f : fonts) {
            f = ttf_load_font(KELVORN_FONT_PATH);
            ASSERT_NE(f, nullptr);
        }
        back_buffer = create_bitmap(SCREEN_W, SCREEN_H);
        ASSERT_NE(back_buffer, nullptr);
        gfx_width = SCREEN_W;
        num_players = MAX_PLAYERS;
        for (int s = 0; s < MAX_PLAYERS; s++) {
            player_color_method[s] = COLOR_METHOD_ALWAYS_RANDOM;
            player_is_computer[s] = true;
        }
        set_frame_time(1 / FRAMES_PER_SECOND);
        srand(2024);
    }
    void TearDown() override {
        for (int k = 0; k < KEY_MAX; k++)
            key[k] = 0;
        destroy_bitmap(back_buffer);
        for (TTF_FONT *&f : fonts)
            ttf_destroy_font(f);
        ttf_exit();
    }

    // The first broken invariant, or an empty string.
    static std::string check(bool all_points) {
        std::ostringstream problem;
        const VorlekField field = match_field();
        if (food_x < 0 || food_x >= field.width || food_y < 0 || food_y >= field.height)
            problem << "food at (" << food_x << ", " << food_y << ") outside the field; ";
        if (!std::isfinite(food_age) || !std::isfinite(bar_scale) || bar_scale < 1)
            problem << "food_age " << food_age << ", bar_scale " << bar_scale << "; ";
        for (int i = 0; i < num_players; i++) {
            const Vorlek &v = players[i];
            if (!std::isfinite(v.length) || !std::isfinite(v.target_length) ||
                !std::isfinite(v.heading))
                problem << "slot " << i << ": length " << v.length << ", target " << v.target_length
                        << ", heading " << v.heading << "; ";
            // The highest points the rules reach: the chain, the scans and the copy after
            // eating.
            if (v.length + BODY_EXTRA_POINTS >= BUILT_POINTS || v.target_length > MAX_TARGET_LENGTH)
                problem << "slot " << i << " reaches past the built points: length " << v.length
                        << ", target " << v.target_length << "; ";
            if (v.heading < 0 || v.heading > 6.28f)
                problem << "slot " << i << ": heading " << v.heading << " not folded; ";
            if (v.dead)
                continue;
            const int last = std::min((int)v.length + BODY_EXTRA_POINTS, BUILT_POINTS - 1);
            for (int k = 0; k <= (all_points ? last : 0); k++) {
                if (!std::isfinite(v.x[k]) || !std::isfinite(v.y[k])) {
                    problem << "slot " << i << " point " << k << " at (" << v.x[k] << ", " << v.y[k]
                            << "); ";
                    break;
                }
                // The head may lie up to one double-speed move beyond an edge; the pulled
                // points are wrapped into the field.
                const float slack = k == 0 ? float(2 * STEP) + 0.01f : 0.01f;
                if (v.x[k] < -slack || v.x[k] > field.width + slack || v.y[k] < -slack ||
                    v.y[k] > field.height + slack) {
                    problem << "slot " << i << " point " << k << " at (" << v.x[k] << ", " << v.y[k]
                            << ") off the field; ";
                    break;
                }
            }
        }
        return problem.str();
    }

    // Plays matches for the soak's game time; hold sets the held keys before each frame.
    template <class Hold> Figures play(Hold hold) {
        Figures figures;
        const long frames = long(soak_minutes() * 60 * FRAMES_PER_SECOND);
        const double match_minutes = std::max(MIN_MATCH_MINUTES, soak_minutes() / 4);
        const long match_frames = long(match_minutes * 60 * FRAMES_PER_SECOND);
        long match_start = 0;
        std::string problem;
        for (long frame = 0; frame < frames && problem.empty(); frame++) {
            bool all_dead = true;
            for (int i = 0; i < num_players; i++)
                all_dead = all_dead && players[i].dead;
            if (frame == 0 || all_dead || frame - match_start >= match_frames) {
                start_match();
                match_start = frame;
                figures.matches++;
            }
            hold(frame);

            bool alive[MAX_PLAYERS];
            for (int i = 0; i < num_players; i++)
                alive[i] = !players[i].dead;
            update_match(STEP);
            if (food_age == 0)
                figures.foods++;
            draw_match();
            clear_bitmap(back_buffer);

            for (int i = 0; i < num_players; i++) {
                figures.deaths += alive[i] && players[i].dead;
                if (!players[i].dead && players[i].length > figures.longest)
                    figures.longest = players[i].length;
            }
            problem = check(frame % 600 == 0);
            if (!problem.empty())
                problem = "frame " + std::to_string(frame) + ": " + problem;
            figures.frames++;
        }
        if (problem.empty())
            problem = check(true);
        EXPECT_EQ(problem, "");

        printf("soak: %.1f minutes of game time (%ld frames at %.0f per second), %d matches: "
               "longest length %.1f, %d deaths, %ld foods eaten\n",
               figures.frames / FRAMES_PER_SECOND / 60, figures.frames, FRAMES_PER_SECOND,
               figures.matches, figures.longest, figures.deaths, figures.foods);
        return figures;
    }
};

TEST_F(Soak, EightComputerVorleks) {
    const Figures f = play([](long) {});
    EXPECT_GT(f.foods, 0);
    EXPECT_GT(f.longest, 50);
}

// Slots 0, 3 and 6 are humans whose keys are held in changing patterns: circling (which
// ends in their own body), straight on at double speed, turning the other way.
TEST_F(Soak, HumansHoldingKeysAmongComputers) {
    const int humans[] = {0, 3, 6};
    const PlayerKeys keys[] = {{KEY_A, KEY_D, KEY_W}, {KEY_J, KEY_L, KEY_I}, {KEY_1, KEY_3, KEY_2}};
    for (int h = 0; h < 3; h++) {
        player_is_computer[humans[h]] = false;
        player_keys[humans[h]] = keys[h];
    }
    const Figures f = play([&](long frame) {
        const long phase = frame / long(7 * FRAMES_PER_SECOND); // a new pattern every 7 s
        for (int h = 0; h < 3; h++) {
            const int pattern = int((phase + h) % 4);
            key[keys[h].left] = pattern == 1 || pattern == 3;
            key[keys[h].right] = pattern == 0 || pattern == 3;
            key[keys[h].faster] = pattern != 1;
        }
    });
    EXPECT_GT(f.deaths, 0);
}

float wrapped(float v, int size) {
    return v > size ? v - size : v < 0 ? v + size : v;
}

// A vorlek at the growth cap keeps eating: it stops growing and every index stays inside.
TEST_F(Soak, LongestVorlekAtTheGrowthCap) {
    num_players = 3;
    start_match();
    Vorlek &giant = players[0];
    giant.length = giant.target_length = MAX_TARGET_LENGTH - 15;
    long eaten = 0;
    std::string problem;
    for (int frame = 0; frame < 120 && problem.empty(); frame++) {
        // The food lies under the head, where the step wraps it: an eat in every frame.
        const VorlekField field = match_field();
        food_x = std::min(int(wrapped(giant.x[0], field.width)), field.width - 1);
        food_y = std::min(int(wrapped(giant.y[0], field.height)), field.height - 1);
        update_match(STEP);
        eaten += food_age == 0;
        draw_match();
        clear_bitmap(back_buffer);
        problem = check(frame % 30 == 0);
        if (giant.dead)
            break;
    }
    EXPECT_EQ(problem, "");
    EXPECT_GT(eaten, 2);
    EXPECT_LE(giant.target_length, MAX_TARGET_LENGTH);
    printf("soak at the cap: %ld foods eaten, target length %.1f of at most %.1f\n", eaten,
           giant.target_length, MAX_TARGET_LENGTH);
}

} // namespace
