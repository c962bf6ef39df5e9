// Record layouts shared between the suite's libraries, checked with 32-bit pointers.
#include <cstddef>

#include "topology_records.h"

// Every check runs at compile time, so a member added, resized or reordered in these records stops
// the build instead of shifting fields between separately built libraries.
static_assert(sizeof(NETTYPE) == 4);

static_assert(sizeof(SERVENTRY) == 292);
static_assert(offsetof(SERVENTRY, indomain) == 28);
static_assert(offsetof(SERVENTRY, tagCount) == 32);
static_assert(offsetof(SERVENTRY, tagName) == 36);
static_assert(offsetof(SERVENTRY, tagValue) == 156);
// The tag names and values fill 120 bytes each: 36 + 120 = 156, and 156 + 120 = 276.
static_assert(offsetof(SERVENTRY, pool) == 276);
static_assert(offsetof(SERVENTRY, type) == 288);

static_assert(sizeof(SERVSETENTRY) == 316);
static_assert(offsetof(SERVSETENTRY, servers) == 16);
static_assert(offsetof(SERVSETENTRY, pool) == 28);
static_assert(offsetof(SERVSETENTRY, tagCount) == 68);
static_assert(offsetof(SERVSETENTRY, tagName) == 72);
static_assert(offsetof(SERVSETENTRY, tagValue) == 192);
static_assert(offsetof(SERVSETENTRY, type) == 312);

// 30 is not a multiple of 4, so this record's alignment can be at most 2; a stricter one would pad
// it to 32.
static_assert(sizeof(CTLENTRY) == 30);
static_assert(offsetof(CTLENTRY, invlan) == 16);
static_assert(offsetof(CTLENTRY, admlogs) == 24);
static_assert(offsetof(CTLENTRY, savepw) == 28);

static_assert(sizeof(TOPOLOGYDATA) == 632);
static_assert(offsetof(TOPOLOGYDATA, setCount) == 8);
static_assert(offsetof(TOPOLOGYDATA, serverCount) == 16);
static_assert(offsetof(TOPOLOGYDATA, fileName) == 24);
static_assert(offsetof(TOPOLOGYDATA, fileTime) == 104);
static_assert(offsetof(TOPOLOGYDATA, sets) == 108);
// The 120 bytes from 108 cannot hold even one 316-byte SERVSETENTRY by value.
static_assert(offsetof(TOPOLOGYDATA, servers) == 228);
static_assert(offsetof(TOPOLOGYDATA, control) == 628);
