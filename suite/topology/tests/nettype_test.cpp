// Network types: the one-sided include test and the union of a type with a network.
#include <gtest/gtest.h>

#include "netmap2.h"

namespace {

TEST(NetType, IncludeTable) {
  // Row: type 0..7; column: kind 0..7; 1 where include(type, kind) holds.
  const int expected[8][8] = {
      /* 0 */ {1, 1, 1, 1, 1, 1, 1, 1},
      /* 1 */ {1, 1, 0, 0, 0, 0, 0, 0},
      /* 2 */ {1, 0, 1, 0, 0, 0, 0, 0},
      /* 3 */ {1, 0, 0, 1, 0, 0, 0, 0},
      /* 4 */ {1, 1, 0, 1, 1, 0, 0, 0},
      /* 5 */ {1, 0, 1, 1, 0, 1, 0, 0},
      /* 6 */ {1, 1, 1, 0, 0, 0, 1, 0},
      /* 7 */ {1, 1, 1, 1, 0, 0, 0, 1},
  };
  for (NETTYPE type = 0; type < 8; ++type)
    for (NETTYPE kind = 0; kind < 8; ++kind)
      EXPECT_EQ(NetIncludes(type, kind) != 0, expected[type][kind] != 0) << "include(" << type << ", " << kind << ")";
}

TEST(NetType, IncludeOutsideTheCodes) {
  EXPECT_TRUE(NetIncludes(9, 9));
  EXPECT_TRUE(NetIncludes(9, NET_ANY));
  EXPECT_TRUE(NetIncludes(NET_ANY, 9));
  EXPECT_FALSE(NetIncludes(9, NET_NETBIOS));
  EXPECT_FALSE(NetIncludes(NET_ALL, 9));
  EXPECT_FALSE(NetIncludes(8, NET_NFS));  // 8 is no combination of networks
}

TEST(NetType, UnionTable) {
  // Row: type 0..7; column: network added, 0..3.
  const NETTYPE expected[8][4] = {
      /* 0 */ {0, 1, 2, 3},
      /* 1 */ {1, 1, 6, 4},
      /* 2 */ {2, 6, 2, 5},
      /* 3 */ {3, 4, 5, 3},
      /* 4 */ {4, 4, 7, 4},
      /* 5 */ {5, 7, 5, 5},
      /* 6 */ {6, 6, 6, 7},
      /* 7 */ {7, 7, 7, 7},
  };
  for (NETTYPE type = 0; type < 8; ++type)
    for (NETTYPE net = 0; net < 4; ++net)
      EXPECT_EQ(NetUnion(type, net), expected[type][net]) << "union(" << type << ", " << net << ")";
}

TEST(NetType, UnionBuildsUpStepByStep) {
  EXPECT_EQ(NetUnion(NetUnion(NET_ANY, NET_NETBIOS), NET_NFS), NET_NETBIOS_NFS);
  EXPECT_EQ(NetUnion(NET_NETBIOS_NFS, NET_NETWARE), NET_ALL);
  EXPECT_EQ(NetUnion(9, NET_NFS), 9u);  // an unknown type is left alone
}

}  // namespace
