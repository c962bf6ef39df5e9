// Result codes of the inventory program: exit codes and the results of its internal calls.
#pragma once

namespace inv {

inline constexpr int RC_OK = 0;
inline constexpr int RC_USAGE = 100;            // the usage text was shown
inline constexpr int RC_NO_MEMORY = 5004;       // memory ran out
inline constexpr int RC_BAD_PARAMETER = 5007;   // missing or invalid argument
inline constexpr int RC_READ_FAILED = 5029;     // a read failed or came short; bad dictionary line
inline constexpr int RC_SEEK_FAILED = 5031;     // a seek failed
inline constexpr int RC_OPEN_FAILED = 5033;     // a file could not be opened
inline constexpr int RC_OUTPUT_FAILED = 5040;   // the report, log or new dictionary could not be written
inline constexpr int RC_NOT_FOUND = 5084;       // no such request-block item
inline constexpr int RC_NOT_EXECUTABLE = 5250;  // neither an executable header nor ".COM" in the path
inline constexpr int RC_LIST_NODE = -8;         // memory ran out while a list node was added

}  // namespace inv
