// The library calls the REXX functions make, in types of their own: the REXX functions'
// source sees the interpreter's types (rexxsaa.h), which clash with the platform's.
#pragma once

#include <cstdint>
#include <string>

namespace milieu2::rx {

// The mode flag's low 16 bits.
unsigned modeFlag();
// GETINFO with a 256-byte buffer: its code, and on 0 the value.
unsigned getInfo(const std::string &keyword, std::string &value);
// SETINFO with a copy of value and its length: its code.
unsigned setInfo(const std::string &keyword, const std::string &value);
// The platform environment's value of a variable; false when it is not set.
bool environment(const std::string &name, std::string &value);
// KLUSEARCHPATH with a 255-byte result buffer (previous: null for none): its code, and the
// path it left in the buffer.
unsigned searchPath(uint16_t flags, const std::string &path, const std::string &file, const std::string *previous,
                    std::string &found);

}  // namespace milieu2::rx
