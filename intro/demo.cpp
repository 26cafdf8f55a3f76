#include "demo.h"

#include <allegro.h>
#include <cstdlib>

#include "game/field.h"
#include "game/play.h"

int demo_num_players;
float demo_longest_length;

VorlekField demo_field(int width, int height) {
    return {width, field_height(height, demo_num_players), demo_num_players, true};
}

void start_demo(int width, int height) {
    demo_num_players = rand() % 4 + 3;
    const VorlekField field = demo_field(width, height);
    for (int i = 0; i < MAX_PLAYERS; i++) {
        Vorlek &v = players[i];
        v.index = i;
        // The points beyond the laid-out ones keep the last record's values until the
        // first step pulls them into the chain.
        v.place_at_random(field.width, field.height, DEMO_BODY_POINTS);
        v.color = random_vorlek_color();
        v.dead = false;
        v.length = v.target_length = (float)(rand() % 100 + 50);
    }
    place_food(field.width, field.height);
}

void step_demo(BITMAP *bmp, float dt) {
    demo_longest_length = step_play(dt, demo_field(bmp->w, bmp->h), bmp->w);
    // dt counts 1/120 s and the food's age 1/100 s.
    draw_play(bmp, bmp->w, bmp->h, demo_num_players, dt * 0.8333334);
}
