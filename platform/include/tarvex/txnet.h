/* The LAN workstation interface NETAPI as its callers see it: the module "NETAPI", loaded
 * by name (TxLoadModule), with three 16-bit entries looked up by name. Every entry follows
 * the 16-bit convention (tarvex/tx16.h): far pointers and 16-bit numbers, in the order
 * below, and a 16-bit result: 0 for success, else one of the codes below (or another
 * number the service chose). Out-arguments are far pointers to USHORTs. */
#ifndef TARVEX_TXNET_H
#define TARVEX_TXNET_H

#include "tarvex/tx16.h"
#include "tvxdefs.h"

TVX_BEGIN_C

/* Entry names. */
#define NETAPI_MODULE "NETAPI"
#define NETAPI_WKSTAGETINFO "NETWKSTAGETINFO"
#define NETAPI_GROUPENUM "NETGROUPENUM"
#define NETAPI_USERGETGROUPS "NETUSERGETGROUPS"

/* Results besides 0. */
#define NETAPI_OK 0
#define NETAPI_BAD_PARAMETER 87  /* a missing out-argument */
#define NETAPI_BAD_LEVEL 124     /* a level the entry does not give */
#define NETAPI_MORE_DATA 234     /* not every record fitted; the ones that did are there */
#define NETAPI_BUFFER_SMALL 2123 /* nothing fitted; the size or count needed is returned */
#define NETAPI_NOT_STARTED 2138  /* the workstation service is not running */
#define NETAPI_NO_USER 2221      /* no such user */
#define NETAPI_NO_SERVER 2351    /* no such server, or a malformed server name */

/* NETWKSTAGETINFO(server, level, buffer, cbBuffer, pcbAvail): information about the
 * workstation. server 0 is the local workstation (the only one answered). Level 10 only:
 * the record below at the start of the buffer, the texts it points to after it in the same
 * buffer. *pcbAvail: the bytes the answer takes. */
typedef USHORT(APIENTRY16 *PFN_NETWKSTAGETINFO)(PTR16 server, USHORT level, PTR16 buffer, USHORT cbBuffer,
                                                PTR16 pcbAvail);

/* NETGROUPENUM(server, level, buffer, cbBuffer, pcEntriesRead, pcTotalAvail): the groups
 * defined at a server ("\\NAME"). Level 0 only: one NETGROUPINFO0 per group, one after the
 * other. *pcEntriesRead: the records in the buffer; *pcTotalAvail: the groups there are. */
typedef USHORT(APIENTRY16 *PFN_NETGROUPENUM)(PTR16 server, USHORT level, PTR16 buffer, USHORT cbBuffer,
                                             PTR16 pcEntriesRead, PTR16 pcTotalAvail);

/* NETUSERGETGROUPS(server, user, level, buffer, cbBuffer, pcEntriesRead, pcTotalAvail): the
 * groups of one user at a server, as NETGROUPENUM. */
typedef USHORT(APIENTRY16 *PFN_NETUSERGETGROUPS)(PTR16 server, PTR16 user, USHORT level, PTR16 buffer, USHORT cbBuffer,
                                                 PTR16 pcEntriesRead, PTR16 pcTotalAvail);

#pragma pack(push, 1)
/* Workstation information, level 10 (22 bytes, no padding). Texts are NUL-ended. */
typedef struct _NETWKSTAINFO10 {
  PTR16 computerName; /* the workstation's name */
  PTR16 userName;     /* the user logged on ("" when nobody is) */
  PTR16 lanGroup;     /* the workstation's domain */
  UCHAR versionMajor;
  UCHAR versionMinor;
  PTR16 logonDomain;  /* the domain the user logged on to */
  PTR16 otherDomains; /* other domains, blank-separated */
} NETWKSTAINFO10;

/* A group, level 0: its name, NUL-ended (at most 20 characters). */
#define NETAPI_GROUP_CHARS 20
typedef struct _NETGROUPINFO0 {
  CHAR name[NETAPI_GROUP_CHARS + 1];
} NETGROUPINFO0;
#pragma pack(pop)

TVX_END_C

#endif
