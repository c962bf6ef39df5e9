// Record layouts of the inventory program under 32-bit pointers.
#include <cstddef>

#include "inventory/fingerprint.h"

// These compile-time checks pin the byte layout of two records, so a moved field stops the build.
// The offsets assume 4-byte pointers: in FoundFile, path at 102 ends where size starts, at 106.
static_assert(sizeof(inv::ExeFingerprint) == 257);
static_assert(offsetof(inv::ExeFingerprint, key) == 8);
static_assert(offsetof(inv::ExeFingerprint, type) == 79);
static_assert(offsetof(inv::ExeFingerprint, hasKey) == 81);
static_assert(offsetof(inv::ExeFingerprint, date) == 96);
static_assert(offsetof(inv::ExeFingerprint, name) == 111);
static_assert(offsetof(inv::ExeFingerprint, entry) == 241);
static_assert(sizeof(inv::FoundFile) == 112);
static_assert(offsetof(inv::FoundFile, path) == 102);
static_assert(offsetof(inv::FoundFile, size) == 106);
static_assert(offsetof(inv::FoundFile, type) == 110);
