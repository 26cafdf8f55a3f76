// The vorlek: the creature of one player slot, a chain of body points led by its head.
#pragma once

#include "config.h"

struct BITMAP;

constexpr int MAX_POINTS = 65536;      // body points stored per vorlek; point 0 is the head
constexpr int BODY_EXTRA_POINTS = 100; // points moved and drawn beyond the length

// Points 0 .. BUILT_POINTS - 1 are laid out by the constructor; no rule reads or writes
// beyond them. Eating stops raising target_length at MAX_TARGET_LENGTH, where the highest
// point reached, (int)target_length + BODY_EXTRA_POINTS, is the last built point.
constexpr int BUILT_POINTS = MAX_POINTS - BODY_EXTRA_POINTS;
constexpr float MAX_TARGET_LENGTH = BUILT_POINTS - 1 - BODY_EXTRA_POINTS;

// Where a vorlek's step plays: the field it wraps on, how many slots take part (the
// contact tests look at living slots below this count), and whether the keys steer the
// human slots or every slot is steered by the computer. The match plays on the screen
// above its status area; the intro's demos on their own bitmaps.
struct VorlekField {
    int width;
    int height;
    int slots;
    bool all_computer;
};

// The match's field for the current graphics mode and num_players.
VorlekField match_field();

// makecol of three values rand() % 256 drawn for blue, green and red in that order: the
// colour of an always-random slot and of every demo vorlek.
int random_vorlek_color();

class Vorlek {
  public:
    float x[MAX_POINTS];
    float y[MAX_POINTS];
    float heading; // radians, 0..6.28 after every step
    float length;
    float target_length;
    int color;
    bool dead;
    int index;

    // A new vorlek for slot index on the match field: random place and heading, a
    // straight body behind the head, the slot's colour. Draws from rand() in a fixed order.
    explicit Vorlek(int index);
    Vorlek() = default;

    // A random heading and head on a width x height field, drawn from rand() in that
    // order, and points 1 .. points - 1 in a straight line behind the head, one pixel
    // apart, against the heading. The construction lays out every built point, a demo
    // only the first few.
    void place_at_random(int width, int height, int points);

    // One match step of dt / 120 seconds; the caller skips dead vorleks.
    void update(double dt);

    // The same rules on any field; update() is step(dt, match_field()).
    void step(double dt, const VorlekField &field);

    // The body and the edge arrows, placed by the screen's geometry whatever bmp is.
    void draw(BITMAP *bmp);

    // The vorlek's row in the match's status area.
    void draw_status(BITMAP *bmp);

    // The same row with its top at row: bar, "Player n: " and the length; the demo's
    // status strip uses it on its own bitmap.
    void draw_status_row(BITMAP *bmp, int row);
};

extern Vorlek players[MAX_PLAYERS];
