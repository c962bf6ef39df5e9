/* Topology library netmap2: the servers file SERVERS.KLP (servers, server sets and the
 * control entry) as the Topology class, and a C interface that answers single questions.
 *
 * Every export is a plain C function. The class members are reached through C functions
 * that take the object first (Topology_*); the C++ class below is a thin inline face over
 * them, so callers that look the exports up by ordinal and callers that link the library
 * see the same code. The records and the object's member layout are in
 * topology_records.h. Records returned by the library are released only through its free
 * functions. */
#ifndef NETMAP2_H
#define NETMAP2_H

#include "topology_records.h"

/* ---- Result codes ---- */
#define TOP_OK 0
/* TopGetRelationship: file not loaded or no record made; TopGetMySet: no set lists the
 * server. */
#define TOP_NO_RECORD 1
#define TOP_UNKNOWN_SERVER 2 /* TopGetRelationship: a server is not in the file */
#define TOP_ERR_WRITE 8      /* Save: the file could not be created or written */
#define TOP_CTL_INCOMPLETE 8 /* control entry without a SAVEPW line */
/* Load: the file cannot be opened (or its name is too long); TopGetCtlInfo: no control
 * entry. */
#define TOP_ERR_OPEN 9
#define TOP_NO_CONTROL 10 /* status: no control entry read yet */
#define TOP_NO_MATCH 11   /* ExpandPool: null output or no server names the pool */
/* Load: more sets or servers than the object holds; those past the limit were skipped,
 * the rest was loaded. */
#define TOP_ERR_FULL 12

/* Relations of TopGetRelationship. */
#define TOP_REL_OTHER_SITE 1
#define TOP_REL_SAME_SITE 2
#define TOP_REL_TWIN_SETS 3
#define TOP_REL_SAME_SET 4
#define TOP_REL_SAME_SERVER 5

/* Longest text ExpandPool can produce: every server named in all its pools, each name with
 * a blank, and the NUL. */
#define TOP_POOL_TEXT_MAX (TOP_MAX_SERVERS * SERV_POOLS * SERV_NICK_LEN + 1)

#ifdef __cplusplus
class Topology;
#else
typedef TOPOLOGYDATA Topology;
#endif

TVX_BEGIN_C

/* ---- C interface: each call loads the file into a temporary object ---- */
SERVSETENTRY *TopGetServSetInfo(const char *file, char *name);
CTLENTRY *TopGetCtlInfo(const char *file, int *code);
int TopGetRelationship(const char *file, char *serverA, char *serverB, int *relation);
SERVENTRY *TopGetServerInfo(const char *file, char *name);
int TopExpandPool(const char *file, const char *pool, char *out);
/* setName needs room for a set name (SET_NICK_LEN bytes). */
int TopGetMySet(const char *file, char *setName, const char *server);
void FreeServer(SERVENTRY *server);
void FreeCtlInfo(CTLENTRY *control);
void FreeServSet(SERVSETENTRY *set);

/* ---- Members of Topology, object first ---- */
int Topology_Refresh(Topology *self);
/* Initialises the storage given (at least sizeof(TOPOLOGYDATA) bytes), or allocates it
 * when storage is null; returns the object, or null when allocation fails. */
Topology *Topology_Construct(Topology *storage);
/* Releases the records; releases the storage too when the low bit of deleteFlag is set
 * (only for objects whose storage Topology_Construct allocated). */
void Topology_Destruct(Topology *self, ULONG deleteFlag);
int Topology_Load(Topology *self, const char *file);
int Topology_Save(Topology *self, const char *file);
SERVENTRY *Topology_NewServer(Topology *self);
void Topology_FreeServer(Topology *self, SERVENTRY *server);
int Topology_AddServer(Topology *self, SERVENTRY *server);
int Topology_CopyServer(Topology *self, SERVENTRY *from, SERVENTRY *to);
SERVSETENTRY *Topology_NewServSet(Topology *self);
void Topology_FreeServSet(Topology *self, SERVSETENTRY *set);
int Topology_AddServerSet(Topology *self, SERVSETENTRY *set);
int Topology_CopyServerSet(Topology *self, SERVSETENTRY *from, SERVSETENTRY *to);
CTLENTRY *Topology_NewCtlInfo(Topology *self);
void Topology_FreeCtlInfo(Topology *self, CTLENTRY *control);
int Topology_AddCtlInfo(Topology *self, CTLENTRY *control);
int Topology_FindFirstServer(Topology *self, SERVENTRY *out, NETTYPE type);
int Topology_FindNextServer(Topology *self, SERVENTRY *out, NETTYPE type);
/* name is upper-cased in place. */
int Topology_FindServer(Topology *self, SERVENTRY *out, char *name);
int Topology_FindServSet(Topology *self, SERVSETENTRY *out, char *name);
int Topology_ExpandPool(Topology *self, const char *pool, char *out);
SERVSETENTRY *Topology_QuerySet(Topology *self, SERVENTRY *server);

TVX_END_C

#ifdef __cplusplus
/* The loaded servers file. Holds no data beyond TOPOLOGYDATA, whose members callers may
 * read directly. Not copyable: the object owns its records. */
class Topology : public TOPOLOGYDATA {
 public:
  Topology() { Topology_Construct(this); }
  ~Topology() { Topology_Destruct(this, 0); }
  Topology(const Topology &) = delete;
  Topology &operator=(const Topology &) = delete;

  int Load(const char *file) { return Topology_Load(this, file); }
  int Save(const char *file) { return Topology_Save(this, file); }
  int Refresh() { return Topology_Refresh(this); }

  SERVENTRY *NewServer() { return Topology_NewServer(this); }
  SERVSETENTRY *NewServSet() { return Topology_NewServSet(this); }
  CTLENTRY *NewCtlInfo() { return Topology_NewCtlInfo(this); }
  void FreeServer(SERVENTRY *server) { Topology_FreeServer(this, server); }
  void FreeServSet(SERVSETENTRY *set) { Topology_FreeServSet(this, set); }
  void FreeCtlInfo(CTLENTRY *control) { Topology_FreeCtlInfo(this, control); }

  int AddServer(SERVENTRY *server) { return Topology_AddServer(this, server); }
  int AddServerSet(SERVSETENTRY *set) { return Topology_AddServerSet(this, set); }
  int AddCtlInfo(CTLENTRY *control) { return Topology_AddCtlInfo(this, control); }
  int CopyServer(SERVENTRY *from, SERVENTRY *to) { return Topology_CopyServer(this, from, to); }
  int CopyServerSet(SERVSETENTRY *from, SERVSETENTRY *to) { return Topology_CopyServerSet(this, from, to); }

  int FindFirstServer(SERVENTRY *out, NETTYPE type) { return Topology_FindFirstServer(this, out, type); }
  int FindNextServer(SERVENTRY *out, NETTYPE type) { return Topology_FindNextServer(this, out, type); }
  int FindServer(SERVENTRY *out, char *name) { return Topology_FindServer(this, out, name); }
  int FindServSet(SERVSETENTRY *out, char *name) { return Topology_FindServSet(this, out, name); }
  SERVSETENTRY *QuerySet(SERVENTRY *server) { return Topology_QuerySet(this, server); }
  int ExpandPool(const char *pool, char *out) { return Topology_ExpandPool(this, pool, out); }
};
static_assert(sizeof(Topology) == sizeof(TOPOLOGYDATA), "Topology adds no data");
#endif

#endif
