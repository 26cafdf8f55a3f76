// The intro's rotating cube: six 512x512 face bitmaps on a cube that turns, tilts and
// grows in perspective as its clock runs, drawn with back-face culling.
#pragma once

struct BITMAP;

constexpr int CUBE_TEXTURE_SIZE = 512;
constexpr int CUBE_FACES = 6;
constexpr int CUBE_VERTICES = 8;

// One corner: in the model each coordinate is -1 or 1; after transform_cube x and y are
// screen pixels and z the depth before projection.
struct CubeVertex {
    float x;
    float y;
    float z;
};

// One face: the vertex array its corners index, and the corners in drawing order.
struct CubeFace {
    const CubeVertex *vertices;
    int corners[4];
};

extern const CubeVertex cube_model_vertices[CUBE_VERTICES];
extern const CubeFace cube_model_faces[CUBE_FACES];
extern CubeVertex cube_screen_vertices[CUBE_VERTICES];
extern CubeFace cube_screen_faces[CUBE_FACES];

// In the library's angle units, 256 to a full turn; advanced by CUBE_CLOCK_RATE a second.
extern float cube_clock;
constexpr float CUBE_CLOCK_RATE = 35;

// Face f shows cube_textures[f]; the intro creates and owns them.
extern BITMAP *cube_textures[CUBE_FACES];

void reset_cube_clock();
void advance_cube_clock(float seconds);

// Scale and rotations (library angle units) of the cube at clock value t.
struct CubePose {
    float scale;
    float x_rotation;
    float y_rotation;
};
CubePose cube_pose(float t);

// Projects the model for the current clock into cube_screen_vertices and
// cube_screen_faces. Needs the projection viewport to be set.
void transform_cube();

// Draws one face with the texture of face number face (0 to 5), unless it is turned away.
void draw_cube_face(BITMAP *bmp, const CubeVertex *corner1, const CubeVertex *corner2,
                    const CubeVertex *corner3, const CubeVertex *corner4, int polytype, int face);

// The six faces of cube_screen_faces in face order, perspective-textured.
void draw_cube(BITMAP *bmp);
