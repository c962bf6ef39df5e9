// Profile files on the host: reading a snapshot, and atomic locked updates.
#pragma once

#include <functional>
#include <string>

#include "iniformat.hpp"

namespace tvx::profile {

enum class Load { Ok, Missing, Bad };

// Reads the profile at a platform path as it is now. Missing: the file (or its directory)
// does not exist, which reads as an empty profile. Bad: damaged, not a profile, a
// directory, or unreadable.
Load load(const std::string &tvxPath, Profile &out);

// Changes the profile at a platform path: under an exclusive lock on its directory, reads
// the current file, lets `change` edit it, and when `change` reports a change, writes the
// result to a temporary file and renames it over the profile. The file's attributes and
// extended attributes are kept. `makeDirs` creates a missing directory chain first (the
// user and system profiles). False when the file is read-only, damaged or cannot be
// written; the file is then unchanged.
bool update(const std::string &tvxPath, bool makeDirs, const std::function<bool(Profile &)> &change);

}  // namespace tvx::profile
