// Fractal terrain on the subdivided icosahedron: random midpoint displacement face by face,
// with the heights of shared edges copied from the face that generated them.
#include <cmath>
#include <new>

#include "globe/terrain.hpp"

namespace {

constexpr double kRoughness = 0.5;

// How an edge of a face gets its heights: generated here (0) or copied from a neighbour
// that comes earlier in the face order (1 to 3, see CopyEdge).
struct EdgeSource {
  int kind;
  int face;
};
struct FaceDef {
  int apex, bottomLeft, bottomRight;  // icosahedron vertices
  EdgeSource a, b, c;                 // edges apex-bottomLeft, bottomLeft-bottomRight, apex-bottomRight
};
constexpr EdgeSource kGen{0, -1};
constexpr FaceDef kFaceTable[kFaces] = {
    {1, 2, 0, kGen, kGen, kGen},         {2, 3, 0, kGen, kGen, {2, 0}},          {3, 4, 0, kGen, kGen, {2, 1}},
    {4, 5, 0, kGen, kGen, {2, 2}},       {5, 1, 0, kGen, {3, 0}, {2, 3}},        {2, 1, 6, {1, 0}, kGen, kGen},
    {3, 2, 7, {1, 1}, kGen, kGen},       {4, 3, 8, {1, 2}, kGen, kGen},          {5, 4, 9, {1, 3}, kGen, kGen},
    {1, 5, 10, {1, 4}, kGen, kGen},      {6, 7, 2, kGen, {2, 6}, {3, 5}},        {7, 8, 3, kGen, {2, 7}, {3, 6}},
    {8, 9, 4, kGen, {2, 8}, {3, 7}},     {9, 10, 5, kGen, {2, 9}, {3, 8}},       {10, 6, 1, kGen, {2, 5}, {3, 9}},
    {7, 6, 11, {1, 10}, kGen, kGen},     {8, 7, 11, {1, 11}, {3, 15}, kGen},     {9, 8, 11, {1, 12}, {3, 16}, kGen},
    {10, 9, 11, {1, 13}, {3, 17}, kGen}, {6, 10, 11, {1, 14}, {3, 18}, {2, 15}},
};

void SetPosition(TerrainVertex &v, const IcoVertex &p) {
  v.x = p.x;
  v.y = p.y;
  v.z = p.z;
}

// The normalised sum of two positions: the point of the sphere half-way between them.
void Midpoint(TerrainVertex &m, const TerrainVertex &p, const TerrainVertex &q) {
  double x = p.x + q.x, y = p.y + q.y, z = p.z + q.z;
  double len = std::sqrt(x * x + y * y + z * z);
  m.x = x / len;
  m.y = y / len;
  m.z = z / len;
}

// Copies the heights of edge A, B or C of `to` from its neighbour, corners included.
void CopyEdge(char edge, const EdgeSource &src, TerrainVertex **to, TerrainVertex **const from, int n) {
  for (int k = 0; k <= n; ++k) {
    if (edge == 'A') {
      to[k][0].height = from[n - k][0].height;
    } else if (edge == 'B') {
      to[n][k].height = src.kind == 2 ? from[n][n - k].height : from[k][k].height;
    } else {
      to[k][k].height = src.kind == 2 ? from[n][k].height : from[n - k][n - k].height;
    }
  }
}

// The flags at the start of each triangle: true when the generation must stop.
bool MustStop(GlobeOptions &options) {
  if (!options.interruptRequest) return false;
  if (options.quitRequest || options.optionsChanged) return true;
  options.interruptRequest = FALSE;
  return false;
}

}  // namespace

bool TerrainTables::Allocate(int newDepth) {
  Free();
  int newN = 1 << newDepth;
  for (int f = 0; f < kFaces; ++f) {
    rows[f] = new (std::nothrow) TerrainVertex *[static_cast<size_t>(newN) + 1]();
    if (!rows[f]) break;
    for (int i = 0; i <= newN; ++i) {
      rows[f][i] = new (std::nothrow) TerrainVertex[static_cast<size_t>(i) + 1]();
      if (!rows[f][i]) {
        n = newN;  // so that Free walks the rows made so far
        Free();
        return false;
      }
    }
  }
  n = newN;
  depth = newDepth;
  for (int f = 0; f < kFaces; ++f)
    if (!rows[f]) {
      Free();
      return false;
    }
  return true;
}

void TerrainTables::Free() {
  for (int f = 0; f < kFaces; ++f) {
    if (!rows[f]) continue;
    for (int i = 0; i <= n; ++i) delete[] rows[f][i];
    delete[] rows[f];
    rows[f] = nullptr;
  }
  depth = 0;
  n = 0;
}

void IcosahedronVertices(IcoVertex v[12]) {
  const double pi = std::acos(-1.0);
  // The edge length h of the icosahedron of circumradius 1, its ring height y0 (1/sqrt 5)
  // and ring radius rho (2/sqrt 5).
  double k = std::pow(1.0 - std::cos(pi / 5), 2);
  double h = std::sqrt(((19 - 4 * k) - std::sqrt((4 * k - 19) * (4 * k - 19) - 64 * (4 - k))) / (2 * (4 - k)));
  double y0 = 1 - h * h / 2;
  double rho = h * std::sqrt(4 - h * h) / 2;
  v[0] = {0, 1, 0};
  v[11] = {0, -1, 0};
  for (int i = 0; i < 5; ++i) {
    double up = 2 * pi * i / 5, down = pi / 5 + 2 * pi * i / 5;
    v[1 + i] = {rho * std::cos(up), y0, rho * std::sin(up)};
    v[6 + i] = {rho * std::cos(down), -y0, rho * std::sin(down)};
  }
}

bool GenerateTerrain(GlobeOptions &options, TerrainVertex **const tables[kFaces], int n) {
  PlanetRandom random(static_cast<ULONG>(TxTime(nullptr)));
  IcoVertex ico[12];
  IcosahedronVertices(ico);
  auto cornerHeight = [&] { return 1 - random.Uniform() * kRoughness; };

  for (int f = 0; f < kFaces; ++f) {
    const FaceDef &def = kFaceTable[f];
    TerrainVertex **t = tables[f];
    SetPosition(t[0][0], ico[def.apex]);
    SetPosition(t[n][0], ico[def.bottomLeft]);
    SetPosition(t[n][n], ico[def.bottomRight]);
    if (def.a.kind == 0 && def.c.kind == 0) t[0][0].height = cornerHeight();
    if (def.a.kind == 0 && def.b.kind == 0) t[n][0].height = cornerHeight();
    if (def.b.kind == 0 && def.c.kind == 0) t[n][n].height = cornerHeight();
    if (def.a.kind) CopyEdge('A', def.a, t, tables[def.a.face], n);
    if (def.b.kind) CopyEdge('B', def.b, t, tables[def.b.face], n);
    if (def.c.kind) CopyEdge('C', def.c, t, tables[def.c.face], n);

    for (int s = n; s > 1; s /= 2) {
      int half = s / 2;
      for (int i = 0; i < n; i += s) {
        for (int j = 0; j <= i; j += s) {
          if (MustStop(options)) return false;
          TerrainVertex &p = t[i][j], &q = t[i + s][j], &r = t[i + s][j + s];
          TerrainVertex &pq = t[i + half][j], &qr = t[i + s][j + half], &pr = t[i + half][j + half];
          Midpoint(pq, p, q);
          Midpoint(qr, q, r);
          Midpoint(pr, p, r);
          if (!(j == 0 && def.a.kind)) pq.height = (p.height + q.height) / 2 + random.Uniform() * kRoughness * s / n;
          if (!(i + s == n && def.b.kind))
            qr.height = (q.height + r.height) / 2 + random.Uniform() * kRoughness * s / n;
          if (!(i == j && def.c.kind)) pr.height = (p.height + r.height) / 2 + random.Uniform() * kRoughness * s / n;
        }
      }
    }
  }
  return true;
}
