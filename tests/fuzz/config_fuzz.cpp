// Arbitrary bytes as "Config.cfg": reading them never crashes, every setting that indexes
// a table lies inside it afterwards, and what save_config writes reads back the same.
#include <allegro.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/config.h"

namespace {

std::string dir;
std::string input_path;
std::string saved_path;

// Every setting at the value it has when the program starts.
void zero_settings() {
    antialias_level = gfx_card = gfx_width = gfx_height = gfx_depth = gfx_mode_index = 0;
    show_fps = use_vsync = false;
    music_volume = sound_volume = num_players = 0;
    for (int s = 0; s < MAX_PLAYERS; s++) {
        player_color_method[s] = player_red[s] = player_green[s] = player_blue[s] = 0;
        player_keys[s] = {0, 0, 0};
        player_is_computer[s] = false;
    }
    first_run = false;
}

std::vector<int> settings() {
    std::vector<int> v = {antialias_level, gfx_card,       gfx_width,  gfx_height,
                          gfx_depth,       gfx_mode_index, show_fps,   use_vsync,
                          music_volume,    sound_volume,   num_players};
    for (int s = 0; s < MAX_PLAYERS; s++) {
        v.insert(v.end(), {player_color_method[s], player_red[s], player_green[s], player_blue[s],
                           player_keys[s].left, player_keys[s].right, player_keys[s].faster,
                           player_is_computer[s]});
    }
    return v;
}

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "config_fuzz: %s\n", what);
    abort();
}

bool inside(int v, int low, int high) {
    return v >= low && v <= high;
}

void check_tables() {
    if (!inside(num_players, 1, MAX_PLAYERS))
        fail("num_players outside 1..MAX_PLAYERS");
    for (int s = 0; s < MAX_PLAYERS; s++) {
        if (!inside(player_color_method[s], COLOR_METHOD_RGB, COLOR_METHOD_ALWAYS_RANDOM))
            fail("colour method outside its table");
        if (!inside(player_red[s], 0, 255) || !inside(player_green[s], 0, 255) ||
            !inside(player_blue[s], 0, 255))
            fail("colour component outside 0..255");
        const PlayerKeys &k = player_keys[s];
        if (!inside(k.left, 0, KEY_MAX - 1) || !inside(k.right, 0, KEY_MAX - 1) ||
            !inside(k.faster, 0, KEY_MAX - 1))
            fail("key code outside the key state array");
    }
    if (gfx_card == 0)
        fail("driver 0 left in gfx_card");
}

void remove_dir() {
    unlink(input_path.c_str());
    unlink(saved_path.c_str());
    rmdir(dir.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // In memory: on a disk each save's sync would cost more than the rest of a run. What
    // is saved is checked here; that it reaches the disk, by the unit tests.
    char templ[] = "/dev/shm/kelvorn-config-fuzz-XXXXXX";
    if (!mkdtemp(templ))
        fail("no scratch directory in /dev/shm");
    dir = templ;
    input_path = dir + "/Config.cfg";
    saved_path = dir + "/Saved.cfg";
    atexit(remove_dir);
    // Without a display the default case's message box goes to standard output.
    if (!freopen("/dev/null", "w", stdout))
        fail("cannot silence standard output");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *file = fopen(input_path.c_str(), "wb");
    if (!file)
        fail("cannot write the input file");
    if (size > 0 && fwrite(data, 1, size, file) != size)
        fail("cannot write the input file");
    fclose(file);

    zero_settings();
    srand(1);
    load_config_file(input_path.c_str());
    check_tables();

    const std::vector<int> loaded = settings();
    unlink(saved_path.c_str());
    save_config_file(saved_path.c_str());
    zero_settings();
    load_config_file(saved_path.c_str());
    if (first_run)
        fail("a saved file read back as a first run");
    if (settings() != loaded)
        fail("save_config then load_config changed a setting");
    return 0;
}
