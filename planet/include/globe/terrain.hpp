// Fractal terrain on the subdivided icosahedron: 20 triangular tables of vertices, one per
// face, filled by random midpoint displacement so that shared edges and corners get the
// same heights in every face that holds them.
#pragma once

#include "globe/globe.hpp"

// A vertex: its height (a colour value for the renderer), then its place on the unit sphere.
struct TerrainVertex {
  double height;
  double x, y, z;
};

constexpr int kFaces = 20;
constexpr int kMaxDepth = 10;

// The worker's tables: for each face a list of n + 1 rows, row i holding i + 1 vertices
// ([0][0] apex, [n][0] bottom-left, [n][n] bottom-right). Made zeroed for one depth.
struct TerrainTables {
  int depth = 0;  // 0: none
  int n = 0;      // 2 to the power depth
  TerrainVertex **rows[kFaces] = {};

  TerrainTables() = default;
  TerrainTables(const TerrainTables &) = delete;
  TerrainTables &operator=(const TerrainTables &) = delete;
  ~TerrainTables() { Free(); }

  // Frees the old tables and makes zeroed ones for the depth; false when memory runs out
  // (what was made is freed again).
  bool Allocate(int newDepth);
  void Free();
};

// The run-time library's pseudo-random generator as the planet needs it: seed = seed *
// 1103515245 + 12345 (mod 2^32), value = (seed / 65536) mod 32768.
class PlanetRandom {
 public:
  explicit PlanetRandom(ULONG seed) : seed_(seed) {}
  int Next() {
    seed_ = seed_ * 1103515245u + 12345u;
    return static_cast<int>((seed_ / 65536u) % 32768u);
  }
  // u = 2 r / 32767 - 1, in [-1, 1].
  double Uniform() { return 2.0 * Next() / 32767.0 - 1.0; }

 private:
  ULONG seed_;
};

// The twelve icosahedron vertices V0 (north pole) to V11 (south pole), y the polar axis.
struct IcoVertex {
  double x, y, z;
};
void IcosahedronVertices(IcoVertex out[12]);

// Fills the tables with a new planet seeded with the clock's whole seconds. Looks at the
// flags before every triangle: a close or an options change stops it (false, with
// interruptRequest left set); any other interruption is cleared and the planet completed.
bool GenerateTerrain(GlobeOptions &options, TerrainVertex **const tables[kFaces], int n);
