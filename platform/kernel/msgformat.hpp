// Layout of the layer's binary message files, shared by the retrieval (TxGetMessage) and
// the compiler tvxmkmsg. All numbers little-endian.
//
//   offset  size  content
//   0       1     any value (the compiler writes 0xFF)
//   1       6     "TXBANK"
//   7       1     0
//   8       3     the component prefix
//   11      1     layout version (1)
//   12      4     number of messages n
//   16      4     offset of the index from the start of the file
//   index   12*n  per message, by ascending number: USHORT number, BYTE type letter
//                 ('E', 'W', 'I', 'H' or 'P'), BYTE 0, ULONG offset of the text, ULONG its
//                 length (at most 65,535)
//   texts         the message texts without their reference lead, lines ended by CR LF
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::msgfile {

constexpr char kSignature[] = "TXBANK";
constexpr size_t kSignatureOffset = 1;
constexpr size_t kPrefixOffset = 8;
constexpr size_t kPrefixLength = 3;
constexpr size_t kHeaderSize = 20;
constexpr size_t kEntrySize = 12;
constexpr uint8_t kVersion = 1;
constexpr uint32_t kMaxTextLength = 0xFFFF;
constexpr uint32_t kMaxNumber = 9999;

// Whether messages of this type carry the reference lead "PFXnnnn: ".
constexpr bool hasLead(char type) { return type == 'E' || type == 'W'; }
constexpr bool validType(char type) { return type == 'E' || type == 'W' || type == 'I' || type == 'H' || type == 'P'; }

}  // namespace tvx::msgfile
