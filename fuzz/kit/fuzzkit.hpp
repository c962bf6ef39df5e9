// Support of the fuzz targets: one emulation root per fuzzing process, input files on it,
// and a check that stops the run (a finding) when a round trip breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tvxfuzz {

// Makes the process's emulation root on first use (pinned clock, drive C:); conf, given at
// the first call, goes to its tarvex.conf.
void ensureRoot(const std::string &conf = "");
// Writes bytes to a platform path ("C:\\IN.DAT") on the root, creating directories.
void put(const std::string &tvxPath, const uint8_t *data, size_t size);
void put(const std::string &tvxPath, const std::string &bytes);
// The bytes of a platform path on the root ("" when it does not exist).
std::string get(const std::string &tvxPath);
bool exists(const std::string &tvxPath);
// Host path of a platform path on the root.
std::string host(const std::string &tvxPath);

// Stops the run with the message when ok is false; libFuzzer keeps the input.
void check(bool ok, const char *what);
void check(bool ok, const std::string &what);

}  // namespace tvxfuzz
