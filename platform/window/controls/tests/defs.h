/* A header whose defines the resource compiler reads. */
#ifndef DEFS_H
#define DEFS_H
#define IDS_HEX 0x10
#define IDS_PAREN (IDS_HEX + 2)
#define IDS_CAST ((USHORT)300u)
#define IDS_OR (IDS_HEX | 0x100)
#define MACRO(x) ((x) + 1)
int notADefine(void);
#endif
