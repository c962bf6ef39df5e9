/* Records of the servers file (servers, server sets, the control entry), the network type
 * with its include test and union, and the member layout of a loaded topology object.
 *
 * These are shared by the topology library (netmap2), which owns and fills them, and the
 * data-file library, which reserves topology objects itself and reads their counts, arrays
 * and control entry directly. Sizes and member order are therefore an interface: the
 * sizes under 32-bit pointers are checked in common/tests/layout32.cpp.
 *
 * Every text field is a separate heap buffer of the width given below (the terminating NUL
 * included), allocated and released by the topology library only. */
#ifndef TOPOLOGY_RECORDS_H
#define TOPOLOGY_RECORDS_H

#include "tvxdefs.h"

TVX_BEGIN_C

/* ---- Network type ---- */

/* Network type of a server or a set, a 32-bit value passed by value. */
typedef ULONG NETTYPE;

#define NET_ANY 0u             /* unspecified */
#define NET_NETBIOS 1u         /* NetBIOS */
#define NET_NFS 2u             /* NFS */
#define NET_NETWARE 3u         /* NetWare */
#define NET_NETBIOS_NETWARE 4u /* NetBIOS and NetWare */
#define NET_NFS_NETWARE 5u     /* NFS and NetWare */
#define NET_NETBIOS_NFS 6u     /* NetBIOS and NFS */
#define NET_ALL 7u             /* all three */

/* Networks of a type as bits (NetBIOS 1, NFS 2, NetWare 4); 0 for NET_ANY and for values
 * above NET_ALL. */
static inline ULONG NetTypeBits(NETTYPE type) {
  static const ULONG bits[8] = {0u, 1u, 2u, 4u, 1u | 4u, 2u | 4u, 1u | 2u, 1u | 2u | 4u};
  return type <= NET_ALL ? bits[type] : 0u;
}

/* One-sided include test: does a server or set of the given type serve the given kind?
 * True when the two are equal, when either is NET_ANY, or when kind is a single network
 * (1, 2 or 3) among the networks of a combined type (4 to 7). NET_ALL does not include the
 * pairs 4, 5 and 6, and a single type includes only itself and NET_ANY. */
static inline BOOL NetIncludes(NETTYPE type, NETTYPE kind) {
  if (type == kind || type == NET_ANY || kind == NET_ANY) return TRUE;
  if (type < NET_NETBIOS_NETWARE || type > NET_ALL) return FALSE;
  if (kind < NET_NETBIOS || kind > NET_NETWARE) return FALSE;
  return (NetTypeBits(type) & NetTypeBits(kind)) ? TRUE : FALSE;
}

/* Union of a type and a network: NET_ANY gives the network; otherwise the type whose
 * networks are those of the type plus those of the network. A type above NET_ALL, or a
 * network that adds nothing known, leaves the type unchanged. */
static inline NETTYPE NetUnion(NETTYPE type, NETTYPE network) {
  if (type == NET_ANY) return network;
  if (type > NET_ALL) return type;
  ULONG bits = NetTypeBits(type) | NetTypeBits(network);
  for (NETTYPE t = NET_NETBIOS; t <= NET_ALL; ++t)
    if (NetTypeBits(t) == bits) return t;
  return type;
}

/* ---- Field widths (buffer sizes in bytes, NUL included) ---- */

#define TOP_MAX_EXTRA_TAGS 30   /* extra tags of a server or a set */
#define TOP_EXTRA_NAME_LEN 80   /* name of an extra tag */
#define TOP_EXTRA_VALUE_LEN 128 /* value of an extra tag */
#define TOP_COUNT_LEN 10        /* extra-tag count, decimal text */

#define SERV_NICK_LEN 16
#define SERV_ID_LEN 16
#define SERV_NFS_LEN 64
#define SERV_NWID_LEN 64
#define SERV_SOURCE_LEN 32
#define SERV_TARGET_LEN 32
#define SERV_MBPROFILE_LEN 32
#define SERV_INDOMAIN_LEN 32
#define SERV_POOL_LEN 16
#define SERV_POOLS 3

#define SET_NICK_LEN 32
#define SET_DSERVER_LEN 32
#define SET_SITE_LEN 32
#define SET_TWIN_LEN 128
#define SET_SERVERS_LEN 256
#define SET_TEXT_LEN 256
#define SET_POOL_LEN 128
#define SET_POOLS 10

#define CTL_TEXT_LEN 256

/* ---- Records ---- */

/* A server. 292 bytes with 32-bit pointers. */
typedef struct _SERVENTRY {
  CHAR *nick;                         /* [16] name */
  CHAR *id;                           /* [16] NetBIOS name */
  CHAR *nfs;                          /* [64] NFS name */
  CHAR *nwid;                         /* [64] NetWare name */
  CHAR *source;                       /* [32] */
  CHAR *target;                       /* [32] */
  CHAR *mbprofile;                    /* [32] */
  CHAR *indomain;                     /* [32] name of the set the server belongs to */
  CHAR *tagCount;                     /* [10] number of extra tags, decimal text ("0" when new) */
  CHAR *tagName[TOP_MAX_EXTRA_TAGS];  /* [80] each, null until used */
  CHAR *tagValue[TOP_MAX_EXTRA_TAGS]; /* [128] each, null until used */
  CHAR *pool[SERV_POOLS];             /* [16] each */
  NETTYPE type;
} SERVENTRY;

/* A server set (domain). 316 bytes with 32-bit pointers. */
typedef struct _SERVSETENTRY {
  CHAR *nick;                         /* [32] name */
  CHAR *dserver;                      /* [32] the set's domain server */
  CHAR *site;                         /* [32] */
  CHAR *twin;                         /* [128] */
  CHAR *servers;                      /* [256] server names separated by blanks */
  CHAR *text1;                        /* [256] kept with the record, never read or written by the file code */
  CHAR *text2;                        /* [256] likewise */
  CHAR *pool[SET_POOLS];              /* [128] each */
  CHAR *tagCount;                     /* [10] */
  CHAR *tagName[TOP_MAX_EXTRA_TAGS];  /* [80] each, null until used */
  CHAR *tagValue[TOP_MAX_EXTRA_TAGS]; /* [128] each, null until used */
  NETTYPE type;
} SERVSETENTRY;

/* The control entry: the suite's output locations and password setting. Packed: 30 bytes
 * with 32-bit pointers. */
#pragma pack(push, 1)
typedef struct _CTLENTRY {
  CHAR *tz; /* [256] each */
  CHAR *logsnet;
  CHAR *logstcp;
  CHAR *logsnw;
  CHAR *invlan;
  CHAR *invtcp;
  CHAR *admlogs;
  USHORT savepw; /* 0 = no, anything else = yes; 1 when new */
} CTLENTRY;
#pragma pack(pop)

/* ---- Topology object ---- */

#define TOP_MAX_SETS 30
#define TOP_MAX_SERVERS 100
#define TOP_FILE_NAME_LEN 80

/* Member layout of a topology object (the library's Topology class adds no data). 632
 * bytes with 32-bit pointers. The object owns every record its arrays and its control
 * member point to. */
typedef struct _TOPOLOGYDATA {
  LONG status;                      /* 10 until a control entry was read from a file, then 0 */
  LONG controlStatus;               /* 8 until a complete control entry (one with SAVEPW) is read, then 0 */
  LONG setCount;                    /* records in sets[] */
  LONG setCursor;                   /* position of the last set search */
  LONG serverCount;                 /* records in servers[] */
  LONG serverCursor;                /* position of the server searches */
  CHAR fileName[TOP_FILE_NAME_LEN]; /* file of the last load */
  LONG fileTime;                    /* its modification time when loaded; 1 unreadable, 0 none yet */
  SERVSETENTRY *sets[TOP_MAX_SETS];
  SERVENTRY *servers[TOP_MAX_SERVERS];
  CTLENTRY *control; /* null until a control entry was read or added */
} TOPOLOGYDATA;

TVX_END_C

#endif
