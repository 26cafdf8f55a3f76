#include "vorlek.h"

#include <allegro.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "config.h"
#include "field.h"

Vorlek players[MAX_PLAYERS];

namespace {

constexpr double EAT_REACH = 7;
constexpr double FOOD_GROWTH = 10;
constexpr double CONTACT_REACH = 10;
constexpr int FIRST_SELF_CONTACT_POINT = 20;
constexpr double SETTLE_MARGIN = 0.1;
constexpr double TURN_RATE = 0.05;
constexpr double HALF_TURN = 3.14;
constexpr double WHOLE_TURN = 6.28;
constexpr double SPURT_ANGLE = 0.39;
constexpr int ARROW_MARGIN = 75;

// (int)v, but clamped well outside the point range first, so that no length the rules
// can reach overflows the conversion.
int point_index(double v) {
    if (v > MAX_POINTS)
        return MAX_POINTS;
    if (v < -MAX_POINTS)
        return -MAX_POINTS;
    return (int)v;
}

bool within(double a, double b, double reach) {
    return std::fabs(a - b) < reach;
}

// Beyond this many sizes out, the remainder replaces the repeated wrap: at most that many
// passes, even for a frame of hours.
constexpr double FAR_WRAPS = 64;

// The rest of wrap_into, for a value that one wrap left outside.
template <typename T> [[gnu::cold]] T wrap_far(T v, double size) {
    if (!std::isfinite(v))
        return 0;
    if (!(size > 0))
        return v;
    if (std::fabs(v) > FAR_WRAPS * size) {
        double r = std::fmod((double)v, size);
        if (r == 0)
            r = v > 0 ? size : -size;
        v = (T)r;
    }
    while (v > (T)size)
        v = (T)(v - size);
    while (v < 0)
        v = (T)(v + size);
    return v;
}

// v brought into 0..size by one step's wrap (or fold), compared as the step compares it
// (against an integer size in float) and stored as T. After a long frame one wrap may not
// suffice: v is then wrapped on until inside, far out after the exact remainder (std::fmod,
// on the side of 0 that the wraps come from). For positions that is the repeated wrap's
// value, each subtraction being exact in float; for headings a value nearer the exact one.
// NaN and infinities have no place and become 0; a field with no room keeps the one wrap.
template <typename T, typename S> inline T wrap_into(T v, S size) {
    if (!(v <= size)) { // beyond the far edge, or NaN
        v = (T)((double)v - size);
        if (!(v <= (T)size))
            v = wrap_far(v, size);
    } else if (v < 0) {
        v = (T)((double)v + size);
        if (v < 0)
            v = wrap_far(v, size);
    }
    return v;
}

} // namespace

VorlekField match_field() {
    return {SCREEN_W, field_height(SCREEN_H, num_players), num_players, false};
}

int random_vorlek_color() {
    const int b = rand() % 256;
    const int g = rand() % 256;
    const int r = rand() % 256;
    return makecol(r, g, b);
}

Vorlek::Vorlek(int slot) {
    const VorlekField field = match_field();
    index = slot;
    place_at_random(field.width, field.height, BUILT_POINTS);
    if (player_color_method[slot] == COLOR_METHOD_ALWAYS_RANDOM)
        color = random_vorlek_color();
    else
        color = makecol(player_red[slot], player_green[slot], player_blue[slot]);
    dead = false;
    length = 0;
    target_length = 50;
}

void Vorlek::place_at_random(int width, int height, int points) {
    heading = (float)((rand() % 628000) * 0.00001);
    x[0] = (float)random_below(width);
    y[0] = (float)random_below(height);
    const double c = std::cos((double)heading);
    const double s = std::sin((double)heading);
    for (int k = 1; k < points; k++) {
        x[k] = (float)(x[k - 1] - c);
        y[k] = (float)(y[k - 1] - s);
    }
}

void Vorlek::update(double dt) {
    step(dt, match_field());
}

void Vorlek::step(double dt, const VorlekField &field) {
    const int w = field.width;
    const int h = field.height;
    const int half_w = w >> 1;
    const int half_h = h >> 1;

    // The head may have left the field by one move since the last step: by more than the
    // field after a long frame.
    x[0] = wrap_into(x[0], w);
    y[0] = wrap_into(y[0], h);
    const double hx = x[0];
    const double hy = y[0];

    if (within(hx, food_x, EAT_REACH) && within(hy, food_y, EAT_REACH)) {
        double grown = target_length + FOOD_GROWTH;
        if (grown > MAX_TARGET_LENGTH)
            grown = std::max((double)target_length, (double)MAX_TARGET_LENGTH);
        target_length = (float)grown;
        const int n = point_index(target_length);
        if (n + 99 >= 0 && n + BODY_EXTRA_POINTS < BUILT_POINTS) {
            x[n + BODY_EXTRA_POINTS] = x[n + 99];
            y[n + BODY_EXTRA_POINTS] = y[n + 99];
        }
        place_food(w, h);
    }

    const int slots = std::min(field.slots, MAX_PLAYERS);
    for (int j = 0; j < slots; j++) {
        const Vorlek &other = players[j];
        if (j == index || other.dead)
            continue;
        const double reach = (double)other.length + BODY_EXTRA_POINTS;
        for (int k = 0; k < reach && k < BUILT_POINTS; k++) {
            if (within(hx, other.x[k], CONTACT_REACH) && within(hy, other.y[k], CONTACT_REACH)) {
                target_length = (float)(target_length - dt);
                break;
            }
        }
    }

    const double own_reach = (double)target_length + BODY_EXTRA_POINTS;
    for (int k = FIRST_SELF_CONTACT_POINT; k < own_reach && k < BUILT_POINTS; k++) {
        if (within(hx, x[k], CONTACT_REACH) && within(hy, y[k], CONTACT_REACH)) {
            target_length = (float)(target_length - dt);
            break;
        }
    }

    if (length < target_length)
        length = (float)(length + dt);
    if (length > target_length)
        length = (float)(length - dt);
    if (std::fabs((double)length - target_length) < dt + SETTLE_MARGIN)
        length = target_length;
    if (length < 0)
        dead = true; // the step still runs to its end

    bool faster;
    if (field.all_computer || player_is_computer[index]) {
        int dx = (int)(food_x - hx);
        int dy = (int)(food_y - hy);
        // The food may be nearer across a wrapping edge.
        if (std::abs(dx) > half_w)
            dx += dx > half_w ? -w : w;
        if (std::abs(dy) > half_h)
            dy += dy > half_h ? -h : h;
        const double d = wrap_into(heading - std::atan2((double)dy, (double)dx), WHOLE_TURN);
        if (d < HALF_TURN)
            heading = (float)(heading - TURN_RATE * dt);
        else
            heading = (float)(heading + TURN_RATE * dt);
        const double off = d <= HALF_TURN ? d : WHOLE_TURN - d;
        faster = off < SPURT_ANGLE;
    } else {
        const PlayerKeys &keys = player_keys[index];
        if (key[keys.right])
            heading = (float)(heading + TURN_RATE * dt);
        faster = key[keys.faster] != 0;
        if (key[keys.left])
            heading = (float)(heading - TURN_RATE * dt);
    }

    const double f = faster ? 2 : 1;
    x[0] = (float)(x[0] + dt * f * std::cos((double)heading));
    y[0] = (float)(y[0] + dt * f * std::sin((double)heading));

    const int last = std::min(point_index(length) + BODY_EXTRA_POINTS, BUILT_POINTS - 1);
    for (int k = 1; k <= last; k++) {
        const double dx = (double)x[k] - x[k - 1];
        const double dy = (double)y[k] - y[k - 1];
        double a = std::atan2(dy, dx);
        // A predecessor that just crossed an edge lies at the far side of the field;
        // follow it across the edge instead of across the field.
        if (std::fabs(dx) > half_w)
            a += HALF_TURN;
        if (std::fabs(dy) > half_h)
            a = -a;
        // Wrapped into the field; point 1 follows the unwrapped head, which a long frame
        // takes further out than one wrap.
        x[k] = wrap_into((float)(x[k - 1] + std::cos(a)), w);
        y[k] = wrap_into((float)(y[k - 1] + std::sin(a)), h);
    }

    // A long frame can turn the heading by many turns.
    heading = wrap_into(heading, WHOLE_TURN);
}

void Vorlek::draw(BITMAP *bmp) {
    const double reach = (double)length + BODY_EXTRA_POINTS;
    for (int i = 1; i < reach && i < BUILT_POINTS; i++)
        circlefill(bmp, (int)x[i], (int)y[i], 5, color);

    // Arrows follow the screen's field even on a bitmap of another size; b is the top of
    // the first status row.
    const int w = SCREEN_W;
    const int b = status_row(SCREEN_H, num_players, 0);
    const int hx = (int)x[0];
    const int hy = (int)y[0];
    const int label = index + 1;

    if (x[0] < ARROW_MARGIN) {
        hline(bmp, w - 20, hy, w - 10, color);
        line(bmp, w - 15, hy - 5, w - 10, hy, color);
        line(bmp, w - 15, hy + 5, w - 10, hy, color);
        textprintf_ex(bmp, font, w - 37, hy - 4, color, -1, "P%d", label);
    } else if (x[0] > w - ARROW_MARGIN) {
        hline(bmp, 20, hy, 10, color);
        line(bmp, 15, hy - 5, 10, hy, color);
        line(bmp, 15, hy + 5, 10, hy, color);
        textprintf_ex(bmp, font, 22, hy - 4, color, -1, "P%d", label);
    }

    if (y[0] < ARROW_MARGIN) {
        vline(bmp, hx, b - 25, b - 15, color);
        line(bmp, hx - 5, b - 20, hx, b - 15, color);
        line(bmp, hx + 5, b - 20, hx, b - 15, color);
        textprintf_ex(bmp, font, hx - 4, b - 33, color, -1, "P%d", label);
    } else if (y[0] > b - 80) {
        vline(bmp, hx, 20, 10, color);
        line(bmp, hx - 5, 15, hx, 10, color);
        line(bmp, hx + 5, 15, hx, 10, color);
        textprintf_ex(bmp, font, hx - 4, 22, color, -1, "P%d", label);
    }
}

void Vorlek::draw_status(BITMAP *bmp) {
    draw_status_row(bmp, status_row(SCREEN_H, num_players, index));
}

void Vorlek::draw_status_row(BITMAP *bmp, int row) {
    const int bar = (int)((double)length / bar_scale);
    const int white = makecol(255, 255, 255);
    rectfill(bmp, 100, row, 100 + bar, row + 10, color);
    textprintf_ex(bmp, font, 10, row, white, -1, "Player %d: ", index + 1);
    textprintf_ex(bmp, font, bar + 120, row, white, -1, "%.1f", (double)(length * 0.1f));
}
