// Profile files on the host: reading a snapshot, and atomic locked updates.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "iniformat.hpp"

namespace tvx::profile {

enum class Load { Ok, Missing, Bad };

// Reads the profile at a platform path as it is now. Missing: the file (or its directory)
// does not exist, which reads as an empty profile. Bad: damaged, not a profile, a
// directory, or unreadable.
Load load(const std::string &tvxPath, Profile &out);

// The same through the process's cache of parsed profiles: out is the profile as the file
// holds it now (an empty one for a missing file, null when Bad). A cached profile is used
// while the change notices report nothing about the file (its contents, its directory
// entry, the directories above) and no write of this process came between; else while the
// file has the same identity, size, modification and change times as when it was read
// and (for a file changed shortly before it was read, where a second change could leave
// the same times) the bytes still match; else the file is read again. confGen is
// confGeneration() as the caller took it at the start of the call: taking it collected
// the notices queued so far (watchPoll), which the check relies on.
Load loadCached(const std::string &tvxPath, uint64_t confGen, std::shared_ptr<const Profile> &out);
// Forgets every cached profile (as a new process starts).
void forgetCache();

// Changes the profile at a platform path: under an exclusive lock on its directory, reads
// the current file, lets `change` edit it, and when `change` reports a change, writes the
// result to a temporary file and renames it over the profile. The file's attributes and
// extended attributes are kept. `makeDirs` creates a missing directory chain first (the
// user and system profiles). False when the file is read-only, damaged or cannot be
// written; the file is then unchanged.
bool update(const std::string &tvxPath, bool makeDirs, const std::function<bool(Profile &)> &change);

}  // namespace tvx::profile
