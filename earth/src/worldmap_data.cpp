// The built-in world map, the committed file data/worldmap.rle (made by
// tools/mkworld.py), assembled into the library as it stands.
#include <cstddef>

#include "terrion/geo.hpp"

#ifndef TERRION_WORLDMAP_FILE
#error "TERRION_WORLDMAP_FILE must name data/worldmap.rle"
#endif

#define TERRION_STR2(x) #x
#define TERRION_STR(x) TERRION_STR2(x)

asm(".pushsection .rodata\n"
    ".balign 4\n"
    ".type terrion_worldmap_start, @object\n"
    "terrion_worldmap_start:\n"
    ".incbin \"" TERRION_STR(TERRION_WORLDMAP_FILE) "\"\n"
    "terrion_worldmap_end:\n"
    ".popsection\n");

extern "C" const unsigned char terrion_worldmap_start[];
extern "C" const unsigned char terrion_worldmap_end[];

namespace terrion {

const BYTE *PackedWorldMap() { return terrion_worldmap_start; }

std::size_t PackedWorldMapSize() { return static_cast<std::size_t>(terrion_worldmap_end - terrion_worldmap_start); }

}  // namespace terrion
