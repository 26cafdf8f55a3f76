#include "cube.h"

#include <allegro.h>

const CubeVertex cube_model_vertices[CUBE_VERTICES] = {
    {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1},
    {-1, -1, 1},  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1},
};

const CubeFace cube_model_faces[CUBE_FACES] = {
    {cube_model_vertices, {0, 3, 2, 1}}, // z = -1
    {cube_model_vertices, {4, 5, 6, 7}}, // z = 1
    {cube_model_vertices, {0, 1, 5, 4}}, // x = -1
    {cube_model_vertices, {2, 3, 7, 6}}, // x = 1
    {cube_model_vertices, {0, 4, 7, 3}}, // y = -1
    {cube_model_vertices, {1, 2, 6, 5}}, // y = 1
};

CubeVertex cube_screen_vertices[CUBE_VERTICES];
CubeFace cube_screen_faces[CUBE_FACES];
float cube_clock;
BITMAP *cube_textures[CUBE_FACES];

namespace {

constexpr float S = CUBE_TEXTURE_SIZE;

// The texture corner (u, v) given to each corner of a face, in the face's drawing order,
// so that every texture stands upright when its face turns toward the viewer.
const float TEXTURE_CORNERS[CUBE_FACES][4][2] = {
    {{0, 0}, {S, 0}, {S, S}, {0, S}}, {{S, 0}, {S, S}, {0, S}, {0, 0}},
    {{S, 0}, {S, S}, {0, S}, {0, 0}}, {{0, S}, {0, 0}, {S, 0}, {S, S}},
    {{S, 0}, {S, S}, {0, S}, {0, 0}}, {{0, 0}, {S, 0}, {S, S}, {0, S}},
};

// The cube's centre stands this far in front of the viewer.
constexpr float CUBE_DISTANCE = 3;

} // namespace

void reset_cube_clock() {
    cube_clock = 0;
}

void advance_cube_clock(float seconds) {
    cube_clock = cube_clock + CUBE_CLOCK_RATE * seconds;
}

CubePose cube_pose(float t) {
    if (t <= 512) // two full turns about the vertical axis
        return {1, 0, -t};
    if (t <= 576) // tilting by a quarter turn while turning on
        return {1, -t, -t};
    if (t <= 640)
        return {1, -64, -t};
    if (t <= 896) // holding still and growing to 1.5
        return {(float)(1 + (t - 640) * 0.001953125), -64, 128};
    return {1.5f, -64, 128};
}

void transform_cube() {
    const CubePose pose = cube_pose(cube_clock);
    MATRIX_f m;
    get_transformation_matrix_f(&m, pose.scale, pose.x_rotation, pose.y_rotation, 0, 0, 0,
                                CUBE_DISTANCE);
    for (int v = 0; v < CUBE_VERTICES; v++) {
        const CubeVertex &model = cube_model_vertices[v];
        CubeVertex &out = cube_screen_vertices[v];
        apply_matrix_f(&m, model.x, model.y, model.z, &out.x, &out.y, &out.z);
        persp_project_f(out.x, out.y, out.z, &out.x, &out.y);
    }
    for (int f = 0; f < CUBE_FACES; f++) {
        cube_screen_faces[f] = cube_model_faces[f];
        cube_screen_faces[f].vertices = cube_screen_vertices;
    }
}

void draw_cube_face(BITMAP *bmp, const CubeVertex *corner1, const CubeVertex *corner2,
                    const CubeVertex *corner3, const CubeVertex *corner4, int polytype, int face) {
    const CubeVertex *corners[4] = {corner1, corner2, corner3, corner4};
    V3D_f c[4];
    for (int i = 0; i < 4; i++) {
        c[i].x = corners[i]->x;
        c[i].y = corners[i]->y;
        c[i].z = corners[i]->z;
        c[i].u = TEXTURE_CORNERS[face][i][0];
        c[i].v = TEXTURE_CORNERS[face][i][1];
        c[i].c = 0; // textured polygons do not read it
    }
    // A face turned away is skipped; one seen exactly edge-on is drawn.
    if (polygon_z_normal_f(&c[0], &c[1], &c[2]) >= 0)
        quad3d_f(bmp, polytype, cube_textures[face], &c[0], &c[1], &c[2], &c[3]);
}

void draw_cube(BITMAP *bmp) {
    for (int f = 0; f < CUBE_FACES; f++) {
        const CubeVertex *v = cube_screen_faces[f].vertices;
        const int *c = cube_screen_faces[f].corners;
        draw_cube_face(bmp, &v[c[0]], &v[c[1]], &v[c[2]], &v[c[3]], POLYTYPE_PTEX, f);
    }
}
