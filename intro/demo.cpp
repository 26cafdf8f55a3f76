#include "demo.h"

#include <allegro.h>
#include <cstdlib>

#include "game/field.h"

int demo_num_players;
float demo_longest_length;

VorlekField demo_field(int width, int height) {
    return {width, field_height(height, demo_num_players), demo_num_players, true};
}

int demo_status_row(int height, int j) {
    return status_row(height, demo_num_players, j);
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
    const int n = demo_num_players;
    const VorlekField field = demo_field(bmp->w, bmp->h);
    for (int i = 0; i < n; i++) {
        if (!players[i].dead)
            players[i].step(dt, field);
    }

    float longest = 0;
    for (int j = 0; j < n; j++) {
        if (!players[j].dead && players[j].length > longest)
            longest = players[j].length;
    }
    demo_longest_length = longest;
    adjust_bar_scale(longest, bmp->w);

    for (int j = 0; j < n; j++) {
        if (!players[j].dead)
            players[j].draw(bmp);
    }
    // dt counts 1/120 s and the food's age 1/100 s.
    draw_food_aged(bmp, dt * 0.8333334);

    rectfill(bmp, 0, field.height, bmp->w, bmp->h, makecol(128, 128, 128));
    for (int j = 0; j < n; j++) {
        if (!players[j].dead)
            players[j].draw_status_row(bmp, demo_status_row(bmp->h, j));
    }
}
