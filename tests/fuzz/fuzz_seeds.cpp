// Writes seeds of the fuzzing corpus into the directories given as arguments: into the
// first, configuration files as save_config writes them for a few sets of settings and
// the same values laid out in the other ways the reader accepts; into the second, a tiny
// TrueType font, whose few bytes are nearly all structure for the fuzzer to vary.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "game/config.h"

namespace {

std::string dir;

std::string read_file(const std::string &path) {
    std::string text;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

void write_file(const std::string &name, const std::string &text) {
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f) {
        perror(name.c_str());
        exit(1);
    }
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A saved file and its variants: CR LF line ends, every value on one line, the header
// alone, the file cut after line 12.
void seed(const std::string &name) {
    const std::string path = dir + "/" + name + ".cfg";
    save_config_file(path.c_str());
    const std::string text = read_file(path);
    if (text.empty()) {
        fprintf(stderr, "fuzz_seeds: nothing written to %s\n", path.c_str());
        exit(1);
    }
    write_file(name + "-crlf.cfg", replace_all(text, "\n", "\r\n"));
    write_file(name + "-one-line.cfg", replace_all(text, "\n", " "));
    size_t cut = 0;
    for (int line = 0; line < 12; line++)
        cut = text.find('\n', cut) + 1;
    write_file(name + "-short.cfg", text.substr(0, cut));
}

// Big-endian building blocks of a font file.
struct Table {
    std::vector<uint8_t> bytes;
    void u16(int v) {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
    }
    void u32(uint32_t v) {
        u16(int(v >> 16));
        u16(int(v & 0xFFFF));
    }
    void zeros(int n) { bytes.insert(bytes.end(), size_t(n), 0); }
};

uint32_t checksum(const std::vector<uint8_t> &b) {
    uint32_t sum = 0;
    for (size_t i = 0; i < b.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; k++)
            word = word << 8 | (i + k < b.size() ? b[i + k] : 0);
        sum += word;
    }
    return sum;
}

// Three glyphs: .notdef and a space without outline, and a rectangle that serves for 'A'
// and for an accented letter. 1000 units per em, ascender 800, descender -200.
std::vector<uint8_t> tiny_font() {
    Table glyf;
    glyf.u16(1); // one contour
    for (int v : {100, 0, 500, 600})
        glyf.u16(v);
    glyf.u16(3);                                  // its last point
    glyf.u16(0);                                  // no instructions
    glyf.bytes.insert(glyf.bytes.end(), 4, 0x01); // four points on the curve
    for (int dx : {100, 400, 0, -400})
        glyf.u16(dx);
    for (int dy : {0, 0, 600, 0})
        glyf.u16(dy);
    const int rectangle = int(glyf.bytes.size());

    Table loca; // short offsets, halved
    for (int offset : {0, 0, rectangle, rectangle})
        loca.u16(offset / 2);

    Table head;
    head.u32(0x00010000);
    head.u32(0x00010000);
    head.u32(0);          // checksum adjustment, left out
    head.u32(0x5F0F3CF5); // magic
    head.u16(0x000B);
    head.u16(1000); // units per em
    head.zeros(16); // created, modified
    for (int v : {0, -200, 600, 800})
        head.u16(v);
    head.u16(0);
    head.u16(8);
    head.u16(2);
    head.u16(0); // short loca
    head.u16(0);

    Table hhea;
    hhea.u32(0x00010000);
    for (int v : {800, -200 & 0xFFFF, 0, 600, 0, 0, 500, 1, 0, 0})
        hhea.u16(v);
    hhea.zeros(8);
    hhea.u16(0);
    hhea.u16(3); // metrics for all three glyphs

    Table hmtx;
    for (int v : {600, 0, 600, 100, 300, 0})
        hmtx.u16(v);

    Table maxp;
    maxp.u32(0x00010000);
    for (int v : {3, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0})
        maxp.u16(v);

    // A Windows Unicode map: ' ' to the space, 'A' and 0xE9 to the rectangle.
    Table cmap;
    cmap.u16(0);
    cmap.u16(1);
    cmap.u16(3);
    cmap.u16(1);
    cmap.u32(12);
    const int codes[] = {0x20, 0x41, 0xE9, 0xFFFF};
    const int glyphs[] = {2, 1, 1, 0};
    const int segments = 4;
    cmap.u16(4);
    cmap.u16(16 + 8 * segments);
    cmap.u16(0);
    cmap.u16(2 * segments);
    cmap.u16(8);
    cmap.u16(2);
    cmap.u16(0);
    for (int c : codes)
        cmap.u16(c);
    cmap.u16(0);
    for (int c : codes)
        cmap.u16(c);
    for (int i = 0; i < segments; i++)
        cmap.u16((glyphs[i] - codes[i]) & 0xFFFF);
    cmap.zeros(2 * segments);

    // The table directory, sorted by tag, then the tables on four-byte boundaries.
    const std::pair<const char *, Table *> tables[] = {
        {"cmap", &cmap}, {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea},
        {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp},
    };
    const int count = int(sizeof tables / sizeof tables[0]);
    Table file;
    file.u32(0x00010000);
    file.u16(count);
    file.u16(64);
    file.u16(2);
    file.u16(count * 16 - 64);
    uint32_t offset = uint32_t(12 + 16 * count);
    for (const auto &t : tables) {
        file.bytes.insert(file.bytes.end(), t.first, t.first + 4);
        file.u32(checksum(t.second->bytes));
        file.u32(offset);
        file.u32(uint32_t(t.second->bytes.size()));
        offset += uint32_t((t.second->bytes.size() + 3) & ~size_t(3));
    }
    for (const auto &t : tables) {
        file.bytes.insert(file.bytes.end(), t.second->bytes.begin(), t.second->bytes.end());
        file.zeros(int((4 - t.second->bytes.size() % 4) % 4));
    }
    return file.bytes;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: fuzz_seeds CONFIG_DIRECTORY FONT_DIRECTORY\n");
        return 2;
    }
    const std::vector<uint8_t> font = tiny_font();
    dir = argv[2];
    write_file("tiny.ttf", std::string(font.begin(), font.end()));

    dir = argv[1];
    // Without a display the default case's message box goes to standard output.
    if (!freopen("/dev/null", "w", stdout))
        return 1;

    srand(1);
    load_config_file((dir + "/none").c_str()); // the defaults
    seed("defaults");

    num_players = MAX_PLAYERS;
    antialias_level = ANTIALIAS_MAX;
    gfx_card = 0;
    gfx_width = 1024;
    gfx_height = 768;
    gfx_depth = 32;
    gfx_mode_index = 5;
    show_fps = use_vsync = true;
    music_volume = 0;
    for (int s = 0; s < MAX_PLAYERS; s++) {
        player_color_method[s] = s % 4;
        player_keys[s] = {s + 1, 2 * s + 30, 126 - s};
        player_is_computer[s] = s % 2 == 1;
    }
    seed("eight-players");

    write_file("header-only.cfg", "0030\n");
    write_file("foreign-header.cfg", "0031\n1\n");
    return 0;
}
