/* Export tables of the system's shared libraries: each library carries the symbol
 * tvx_export_table, an array of {ordinal, name, address} ended by a zero ordinal,
 * generated from its export list (cmake: tvx_exports). The module loader reads it for
 * lookups by ordinal. */
#ifndef TARVEX_TXEXPORT_H
#define TARVEX_TXEXPORT_H

#include "tvxdefs.h"

typedef struct _TxExportEntry {
  ULONG ordinal;
  const char *name;
  void *address;
} TxExportEntry;

#define TVX_EXPORT_TABLE_SYMBOL "tvx_export_table"

#endif
