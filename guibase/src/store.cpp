// The object store: seven lists of object nodes with data slots, event queues and display
// lists, and the handle table through which every handle a client holds is looked up.
// Every operation runs under the library lock (zfint.hpp) and stores its status.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "zfint.hpp"

namespace zf::store {

namespace {

// Hangs every node from one of the static root nodes here, either directly, below another node, or
// in a separate child root that a node owns. createNode allocates a node, issues its handle and
// links it to its parent; later calls turn the handle back into the node through find or lookup,
// and destroyNode undoes all of it. Queues, display lists and child roots are made on request and
// hang from the node, so a queue must exist before events go in. The slot table and its free chain
// are shared by all lists. Results come back as a return value plus a status, and the status often
// tells apart two meanings of null.
Node g_roots[kLists];

// ---- Handles ----
// A handle is a slot index (low 22 bits) and the slot's generation (high 10 bits, 1..1023).
// A freed slot gets the next generation and is taken again only once kReuseAfter slots are
// free, so a stale handle stays refused for a long time; generations start from a value
// derived from the process id, so another process's handles rarely match here.
constexpr uint32_t kIndexBits = 22;
// This is 0x3FFFFF. Generation 5 in slot 3 gives the handle 5 * 4194304 + 3 = 20971523, and
// masking it gives 3 back.
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
// The largest value that fits the 10 high bits. Generation 0 is not issued.
constexpr uint32_t kGenerations = 1023;
constexpr size_t kReuseAfter = 4096;

// A slot also holds its node's kind, so a check reads the slot alone.
struct Slot {
  // Null while the slot is free; find relies on this to refuse it.
  Node *node = nullptr;
  // Already advanced when the slot is retired, so the next issue uses it as it stands.
  uint16_t generation = 0;
  Kind kind = Kind::Root;
  // Index of the next free slot; 0 ends the chain, which works because slot 0 is not used.
  uint32_t nextFree = 0;
};

std::vector<Slot> g_slots(1);  // slot 0 is never used: no handle is 0
// Free slots form a queue: retired at the tail, taken at the head, so the slot that has been free
// longest is reused first.
uint32_t g_freeHead = 0, g_freeTail = 0;
size_t g_freeCount = 0;
// Counts nodes with a handle. Child roots get none and are not counted.
size_t g_live = 0;
// Nodes still alive when the library ended (kept for the life of the process).
std::vector<Node *> &g_leftOver = *new std::vector<Node *>;

// The product wraps modulo 2^32, and the remainder plus 1 stays within 1..1023. With a salt of 0,
// slot 1 starts at 8 and slot 2 at 15.
uint32_t firstGeneration(uint32_t index) {
  const uint32_t salt = static_cast<uint32_t>(selfPid()) * 2654435761u;
  return (salt + index * 7u) % kGenerations + 1;
}

// The node's kind must be set before this call, because it is copied into the slot. On false the
// node has no handle and still belongs to the caller.
bool issueHandle(Node *n) {
  uint32_t index = 0;
  // True once index 4194303 is taken. From then on free slots are reused however few there are,
  // since no new index would fit the mask.
  const bool full = g_slots.size() > kIndexMask;
  if (g_freeCount > 0 && (g_freeCount >= kReuseAfter || full)) {
    index = g_freeHead;
    g_freeHead = g_slots[index].nextFree;
    // The head has just become 0 from the last slot's nextFree; the tail must be reset by hand.
    if (--g_freeCount == 0) g_freeTail = 0;
  } else if (!full) {
    // Growth of the vector can throw; the failure is turned into false so that createNode can
    // report it as a status.
    try {
      g_slots.push_back(Slot{});
    } catch (const std::bad_alloc &) {
      return false;
    }
    index = static_cast<uint32_t>(g_slots.size() - 1);
    g_slots[index].generation = static_cast<uint16_t>(firstGeneration(index));
  } else {
    return false;
  }
  // Taken only after the push_back above, which may move the slots and would leave an earlier
  // reference dangling.
  Slot &s = g_slots[index];
  s.node = n;
  s.kind = n->kind;
  s.nextFree = 0;
  n->handle = (static_cast<uint32_t>(s.generation) << kIndexBits) | index;
  ++g_live;
  return true;
}

void retireHandle(Node *n) {
  // Makes a second call for the same node harmless; otherwise the slot would enter the free chain
  // twice.
  if (!n->handle) return;
  const uint32_t index = n->handle & kIndexMask;
  Slot &s = g_slots[index];
  s.node = nullptr;
  // Steps 5 to 6 and wraps 1023 to 1, skipping 0. From here on the old handle no longer matches
  // the slot.
  s.generation = static_cast<uint16_t>(s.generation % kGenerations + 1);
  s.nextFree = 0;
  if (g_freeCount) {
    g_slots[g_freeTail].nextFree = index;
  } else {
    g_freeHead = index;
  }
  g_freeTail = index;
  ++g_freeCount;
  --g_live;
  n->handle = 0;
}

Kind listKind(int list) {
  // Indexed by list number, so the order must follow the list constants. Callers check the range
  // first.
  static constexpr Kind kinds[kLists] = {Kind::Window, Kind::CtlModule, Kind::Menu,     Kind::Icon,
                                         Kind::Accel,  Kind::Gc,        Kind::Extension};
  return kinds[list];
}

Kind childRootKind(int list) {
  if (list == kWindowList) return Kind::Control;
  if (list == kMenuList) return Kind::MenuItem;
  return listKind(list);
}

// The node must not be linked anywhere, as its old links are overwritten without repairing the
// former neighbours.
void appendChild(Node *parent, Node *n) {
  n->parent = parent;
  n->prev = parent->lastChild;
  n->next = nullptr;
  if (parent->lastChild) {
    parent->lastChild->next = n;
  } else {
    parent->firstChild = n;
  }
  parent->lastChild = n;
}

// Takes the node out together with its own subtree, whose links stay as they are.
void unlinkNode(Node *n) {
  Node *p = n->parent;
  if (n->prev) {
    n->prev->next = n->next;
  } else if (p) {
    p->firstChild = n->next;
  }
  if (n->next) {
    n->next->prev = n->prev;
  } else if (p) {
    p->lastChild = n->prev;
  }
  n->parent = n->prev = n->next = nullptr;
}

// Cuts the children loose without freeing them. They keep their handles and can still be looked up
// and destroyed one by one.
void orphanChildren(Node *n) {
  for (Node *c = n->firstChild; c;) {
    Node *next = c->next;
    c->parent = c->prev = c->next = nullptr;
    c = next;
  }
  n->firstChild = n->lastChild = nullptr;
}

// One step of a walk (the rule of next node). "Descend set" means exactly 1 on the first step
// and any non-zero value while skipping nodes that a mask rejects.
Node *step(Node *n, int descend, int wrap, bool firstStep) {
  const bool down = firstStep ? descend == 1 : descend != 0;
  if (down && n->firstChild) return n->firstChild;
  // From a childless last sibling the walk climbs one level to the parent's next sibling, and ends
  // if there is none. This comes before the wrap test, so wrapping has no effect on a descending
  // step.
  if (down && !n->next && n->parent) return n->parent->next;
  if (wrap && !n->next) return n->parent ? n->parent->firstChild : nullptr;
  return n->next;
}

DisplayList *listOf(Node *node, DisplayList *list) {
  // An explicit list wins over the node's own.
  if (list) return list;
  return node ? node->display : nullptr;
}

// The list when it has elements; else null with ZFERR_NOELEMENT (no list) or
// ZFERR_LISTEMPTY.
DisplayList *filledList(Node *node, DisplayList *list) {
  DisplayList *l = listOf(node, list);
  if (!l || !l->first) {
    setStatus(l ? ZFERR_LISTEMPTY : ZFERR_NOELEMENT);
    return nullptr;
  }
  return l;
}

void freeElement(Element *e) {
  // Borrowed arguments are the caller's memory; only the copy made by setArgs is freed.
  if (!(e->flags & kElemArgsBorrowed)) std::free(e->args);
  delete e;
}

// Unlinks and frees e; the current element moves as delete current says.
void removeElement(DisplayList *l, Element *e) {
  if (l->current == e) l->current = e->next ? e->next : e->prev;
  // An iteration in progress goes on with the element after the removed one instead of holding a
  // freed pointer.
  if (l->cursor == e) l->cursor = e->next;
  if (e->prev) {
    e->prev->next = e->next;
  } else {
    l->first = e->next;
  }
  if (e->next) {
    e->next->prev = e->prev;
  } else {
    l->last = e->prev;
  }
  --l->count;
  // Grows with each removal and survives a full purge, so a changed value shows that element
  // pointers taken earlier may be gone.
  ++l->removals;
  freeElement(e);
}

// Gives the element its argument block: a fresh copy of size bytes, or the source pointer
// itself (not owned) for size 0.
bool setArgs(Element *e, const void *source, size_t size) {
  if (size == 0) {
    e->args = const_cast<void *>(source);
    e->flags |= kElemArgsBorrowed;
    return true;
  }
  // Zero-filled, so a null source with a size gives a cleared block.
  e->args = std::calloc(1, size);
  if (!e->args) return false;
  if (source) std::memcpy(e->args, source, size);
  return true;
}

}  // namespace

void init() {
  // Only the roots are reset. The slot table keeps its generations, so handles from before a
  // terminate stay refused after a new init.
  for (Node &r : g_roots) r = Node{};
  for (int i = 0; i < kLists; ++i) g_roots[i].list = static_cast<uint8_t>(i);
  setStatus(ZFERR_OK);
}

void terminate() {
  // Objects the client did not destroy are not freed: the store keeps them, out of reach
  // of any handle.
  for (size_t i = 1; i < g_slots.size(); ++i) {
    Node *n = g_slots[i].node;
    if (!n) continue;
    try {
      // If this fails the node is merely not recorded; its handle is retired all the same.
      g_leftOver.push_back(n);
    } catch (const std::bad_alloc &) {}
    retireHandle(n);
  }
  setStatus(ZFERR_OK);
}

Node *root(int list) { return list >= 0 && list < kLists ? &g_roots[list] : nullptr; }

Node *createNode(int list, Node *parent, uint32_t typeBits, Kind kind) {
  if (list < 0 || list >= kLists) {
    setStatus(ZFERR_NOOBJECT);
    return nullptr;
  }
  Node *n = new (std::nothrow) Node{};
  // Set before issueHandle, which copies the kind into the slot that find checks.
  if (n) n->kind = kind;
  if (!n || !issueHandle(n)) {
    delete n;
    setStatus(ZFERR_NOMEMORY);
    return nullptr;
  }
  n->typeBits = typeBits;
  n->list = static_cast<uint8_t>(list);
  appendChild(parent ? parent : &g_roots[list], n);
  setStatus(ZFERR_OK);
  return n;
}

Node *createNode(int list, Node *parent, uint32_t typeBits) {
  if (list < 0 || list >= kLists) {
    setStatus(ZFERR_NOOBJECT);
    return nullptr;
  }
  Kind kind = listKind(list);
  // Below a child root or menu item the list's child kind applies: the window list then gives a
  // Control and the menu list a MenuItem.
  if (parent && (parent->kind == Kind::ChildRoot || parent->kind == Kind::MenuItem)) kind = childRootKind(list);
  return createNode(list, parent, typeBits, kind);
}

bool makeChildRoot(Node *node) {
  if (!node) return true;
  // An existing child root is kept, so repeated calls are harmless.
  if (!node->childRoot) {
    Node *r = new (std::nothrow) Node{};
    if (!r) {
      setStatus(ZFERR_NOMEMORY);
      return false;
    }
    r->kind = Kind::ChildRoot;
    r->list = node->list;
    // The child root is not in the node's child list and has no handle. It is reached through
    // childRoot, and owner leads back.
    r->owner = node;
    node->childRoot = r;
  }
  setStatus(ZFERR_OK);
  return true;
}

Node *createInChildRoot(int list, Node *node, Node *childRoot, uint32_t typeBits) {
  if (list < 0 || list >= kLists) {
    setStatus(ZFERR_NOOBJECT);
    return nullptr;
  }
  // A given child root is used as it is and node is ignored; otherwise the node's own is made on
  // demand.
  if (!childRoot) {
    if (!node || !makeChildRoot(node)) {
      // Only the null node needs a status here, since makeChildRoot has recorded its own failure.
      if (!node) setStatus(ZFERR_NOOBJECT);
      return nullptr;
    }
    childRoot = node->childRoot;
  }
  return createNode(list, childRoot, typeBits, childRootKind(list));
}

void destroyNode(Node *node) {
  if (!node) return;
  // Children outlive the node, so their parent pointers must be cleared before it is deleted.
  orphanChildren(node);
  // A node orphaned earlier has no parent and is in no list.
  if (node->parent) unlinkNode(node);
  // Owners empty and free these first; whatever is left goes with the node.
  freeQueue(node);
  freeDisplayList(node);
  freeChildRoot(node);
  for (void *&s : node->slot) {
    std::free(s);
    s = nullptr;
  }
  retireHandle(node);
  delete node;
  setStatus(ZFERR_OK);
}

Node *firstNode(int list, Node *parent, uint32_t mask) {
  if (list < 0 || list >= kLists) {
    setStatus(ZFERR_NOOBJECT);
    return nullptr;
  }
  Node *p = parent ? parent : &g_roots[list];
  Node *n = p->firstChild;
  if (!n) {
    setStatus(ZFERR_NOOBJECT);
    return nullptr;
  }
  while (n && mask && !(n->typeBits & mask)) n = n->next;
  setStatus(n ? ZFERR_OK : ZFERR_NOMATCH);
  return n;
}

Node *firstInChildRoot(int list, Node *node, Node *childRoot, uint32_t mask) {
  if (!childRoot) childRoot = node ? node->childRoot : nullptr;
  if (!childRoot) {
    setStatus(ZFERR_NOOBJECT);
    return nullptr;
  }
  return firstNode(list, childRoot, mask);
}

Node *nextNode(Node *node, int descend, int wrap, uint32_t mask) {
  Node *n = node ? step(node, descend, wrap, true) : nullptr;
  while (n && mask && !(n->typeBits & mask)) {
    n = step(n, descend, wrap, false);
    // A wrapping walk comes round to where it started: it ends there.
    if (n == node) {
      // The starting node itself is the answer if it matches the mask; otherwise nothing does.
      if (!(n->typeBits & mask)) n = nullptr;
      break;
    }
  }
  setStatus(n ? ZFERR_OK : (mask ? ZFERR_NOMATCH : ZFERR_ENDOFLIST));
  return n;
}

void *allocSlot(Node *node, unsigned index, size_t size) {
  if (index > 2) {
    setStatus(ZFERR_BADSLOT);
    return nullptr;
  }
  // Null with ZFERR_OK means the slot was already filled. The old block stays, and querySlot
  // returns it.
  if (node->slot[index]) {
    setStatus(ZFERR_OK);
    return nullptr;
  }
  // malloc(0) may return null, which would look like a lack of memory. The block is not cleared,
  // and destroyNode releases it with free.
  void *p = std::malloc(size ? size : 1);
  if (!p) {
    setStatus(ZFERR_NOMEMORY);
    return nullptr;
  }
  node->slot[index] = p;
  setStatus(ZFERR_OK);
  return p;
}

void *querySlot(Node *node, unsigned index) {
  if (index > 2) {
    setStatus(ZFERR_BADSLOT);
    return nullptr;
  }
  void *p = node->slot[index];
  setStatus(p ? ZFERR_OK : ZFERR_SLOTEMPTY);
  return p;
}

bool makeQueue(Node *node) {
  if (!node->queue) {
    node->queue = new (std::nothrow) EventQueue{};
    if (!node->queue) {
      setStatus(ZFERR_NOMEMORY);
      return false;
    }
  }
  setStatus(ZFERR_OK);
  return true;
}

bool queueEvent(Node *node, uint16_t sourceKind, uint16_t sourceId, uint16_t type, uint16_t reserved, int32_t value1,
                ZFPTRVAL value2, ZFRELEASEPROC release) {
  // The queue must have been made by makeQueue; without one the event is refused with
  // ZFERR_QUEUEEMPTY.
  EventQueue *q = node->queue;
  QueueNode *e = q ? new (std::nothrow) QueueNode{} : nullptr;
  if (!e) {
    setStatus(q ? ZFERR_NOMEMORY : ZFERR_QUEUEEMPTY);
    return false;
  }
  // The release procedure is only stored. Neither takeEvent nor freeQueue calls it, so whoever
  // takes the event has to deal with value2.
  e->ev = EventNode{sourceKind, sourceId, type, reserved, value1, value2, release};
  e->prev = q->last;
  if (q->last) {
    q->last->next = e;
  } else {
    q->first = e;
  }
  q->last = e;
  setStatus(ZFERR_OK);
  return true;
}

bool takeEvent(Node *node, EventNode *out) {
  EventQueue *q = node->queue;
  QueueNode *e = q ? q->first : nullptr;
  if (!e) {
    setStatus(ZFERR_QUEUEEMPTY);
    return false;
  }
  q->first = e->next;
  if (q->first) {
    q->first->prev = nullptr;
  } else {
    q->last = nullptr;
  }
  // A null out drops the event.
  if (out) *out = e->ev;
  delete e;
  setStatus(ZFERR_OK);
  return true;
}

bool peekEvent(Node *node, EventNode *out) {
  EventQueue *q = node->queue;
  if (!q || !q->first) {
    setStatus(ZFERR_QUEUEEMPTY);
    return false;
  }
  if (out) *out = q->first->ev;
  setStatus(ZFERR_OK);
  return true;
}

DisplayList *makeDisplayList(Node *node) {
  if (!node->display) {
    node->display = new (std::nothrow) DisplayList{};
    if (!node->display) {
      setStatus(ZFERR_NOMEMORY);
      return nullptr;
    }
  }
  setStatus(ZFERR_OK);
  return node->display;
}

Element *insertElement(Node *node, DisplayList *list, int mode, uint32_t id, uint32_t typeBits, uint16_t opcode,
                       void *callerPtr, const void *source, size_t size) {
  DisplayList *l = listOf(node, list);
  if (mode < 0 || mode > 3) {
    setStatus(0);
    return nullptr;
  }
  if (!l) {
    setStatus(ZFERR_NOELEMENT);
    return nullptr;
  }
  Element *e = nullptr;
  // Mode 2 refills the current element in place, keeping its position and the count.
  if (mode == 2) {
    e = l->current;
    if (!e) {
      setStatus(ZFERR_NOELEMENT);
      return nullptr;
    }
    if (!(e->flags & kElemArgsBorrowed)) std::free(e->args);
    // If the new block cannot be allocated, the element stays in the list with null arguments, not
    // a freed pointer.
    e->args = nullptr;
  } else {
    e = new (std::nothrow) Element{};
    if (!e) {
      setStatus(ZFERR_NOMEMORY);
      return nullptr;
    }
    Element *cur = l->current;
    // With A B C and B current, mode 1 gives A X B C, while modes 0 and 3 give A B X C.
    if (mode == 1) {  // before the current element, or at the head
      Element *at = cur ? cur : l->first;
      e->next = at;
      e->prev = at ? at->prev : nullptr;
    } else {  // after the current element, or at the tail
      Element *at = cur ? cur : l->last;
      e->prev = at;
      e->next = at ? at->next : nullptr;
    }
    if (e->prev) {
      e->prev->next = e;
    } else {
      l->first = e;
      if (!l->last) l->last = e;
    }
    if (e->next) {
      e->next->prev = e;
    } else {
      l->last = e;
      if (!l->first) l->first = e;
    }
    ++l->count;
    // The new element becomes current, so repeated inserts after it keep call order, while
    // repeated inserts before it come out reversed.
    l->current = e;
  }
  // Also clears the borrowed mark of a replaced element; setArgs sets it again if it applies.
  e->flags = mode == 3 ? kElemTransient : 0;
  e->id = id;
  e->typeBits = typeBits;
  e->opcode = opcode;
  e->callerPtr = callerPtr;
  if (!setArgs(e, source, size)) {
    e->flags |= kElemArgsBorrowed;  // no block to free
    if (mode != 2) removeElement(l, e);
    setStatus(ZFERR_NOMEMORY);
    return nullptr;
  }
  setStatus(ZFERR_OK);
  return e;
}

bool position(Node *node, DisplayList *list, int mode, uint32_t value) {
  DisplayList *l = filledList(node, list);
  if (!l) return false;
  Element *found = nullptr;
  switch (mode) {
    case 0: found = l->first; break;
    case 1: found = l->last; break;
    case 4:
      for (Element *e = l->first; e && !found; e = e->next)
        if (e->id == value) found = e;
      break;
    case 5:
      // The search includes the current element, so an id it already carries is found without
      // moving.
      for (Element *e = l->current; e && !found; e = e->next)
        if (e->id == value) found = e;
      break;
    case 6:
      for (Element *e = l->current; e && !found; e = e->prev)
        if (e->id == value) found = e;
      break;
    default: setStatus(ZFERR_BADMODE); return false;
  }
  if (!found) {
    setStatus(ZFERR_NOELEMENT);
    return false;
  }
  // Reached only on success; a failed search leaves the current element where it was.
  l->current = found;
  setStatus(ZFERR_OK);
  return true;
}

bool deleteCurrent(Node *node, DisplayList *list) {
  DisplayList *l = listOf(node, list);
  if (!l || !l->current) {
    setStatus(ZFERR_NOELEMENT);
    return false;
  }
  // With A B C and B current, C becomes current; deleting again falls back to A.
  removeElement(l, l->current);
  setStatus(ZFERR_OK);
  return true;
}

bool purge(Node *node, DisplayList *list, int mode, uint32_t mask) {
  DisplayList *l = filledList(node, list);
  if (!l) return false;
  // Mode 1 removes transient elements and ignores the mask. In other modes a zero mask empties the
  // list, and a non-zero one removes elements sharing a bit with it.
  if (mode != 1 && !mask) {
    for (Element *e = l->first; e;) {
      Element *next = e->next;
      freeElement(e);
      e = next;
    }
    // The reset below would clear the counter, so it is carried over, with one added for the whole
    // purge.
    const uint32_t removals = l->removals + 1;
    *l = DisplayList{};
    l->removals = removals;
    setStatus(ZFERR_OK);
    return true;
  }
  bool any = false;
  for (Element *e = l->first; e;) {
    // Fetched first, because removeElement frees e.
    Element *next = e->next;
    const bool hit = mode == 1 ? (e->flags & kElemTransient) != 0 : (e->typeBits & mask) != 0;
    if (hit) {
      removeElement(l, e);
      any = true;
    }
    e = next;
  }
  setStatus(any ? ZFERR_OK : ZFERR_NOMATCH);
  return any;
}

Element *currentElement(Node *node, DisplayList *list) {
  DisplayList *l = listOf(node, list);
  if (!l || !l->current) {
    setStatus(ZFERR_NOELEMENT);
    return nullptr;
  }
  setStatus(ZFERR_OK);
  return l->current;
}

Element *iterateNext(Node *node, DisplayList *list, uint32_t mask) {
  DisplayList *l = listOf(node, list);
  if (!l) {
    setStatus(ZFERR_NOELEMENT);
    return nullptr;
  }
  while (l->cursor && mask && !(l->cursor->typeBits & mask)) l->cursor = l->cursor->next;
  Element *e = l->cursor;
  if (!e) {
    setStatus(mask ? ZFERR_NOMATCH : ZFERR_ENDOFLIST);
    return nullptr;
  }
  // Moved on before returning, so the caller may delete the returned element. The cursor lives in
  // the list, so two walks over the same list disturb each other.
  l->cursor = e->next;
  setStatus(ZFERR_OK);
  return e;
}

Element *iterateFirst(Node *node, DisplayList *list, uint32_t mask) {
  DisplayList *l = listOf(node, list);
  if (!l) {
    setStatus(ZFERR_NOELEMENT);
    return nullptr;
  }
  l->cursor = l->first;
  Element *e = iterateNext(node, l, mask);
  // Replaces the end-of-list status from iterateNext, so an unmasked walk over an empty list can
  // be told from one that ran out.
  if (!e && !mask) setStatus(ZFERR_NOOBJECT);
  return e;
}

void freeQueue(Node *node) {
  if (!node || !node->queue) return;
  for (QueueNode *e = node->queue->first; e;) {
    QueueNode *next = e->next;
    delete e;
    e = next;
  }
  delete node->queue;
  node->queue = nullptr;
}

void freeDisplayList(Node *node) {
  if (!node || !node->display) return;
  for (Element *e = node->display->first; e;) {
    Element *next = e->next;
    freeElement(e);
    e = next;
  }
  delete node->display;
  node->display = nullptr;
}

void freeChildRoot(Node *node) {
  if (!node || !node->childRoot) return;
  // Nodes under the child root are cut loose, not freed, and keep their handles.
  orphanChildren(node->childRoot);
  delete node->childRoot;
  node->childRoot = nullptr;
}

Node *find(uint32_t handle, Kind kind) {
  const uint32_t index = handle & kIndexMask;
  if (index && index < g_slots.size()) {
    const Slot &s = g_slots[index];
    // A free slot fails on the null node, a stale handle on the generation, a handle of another
    // type on the kind. Once slot 3 has moved to generation 6, handle 20971523 (generation 5) is
    // refused.
    if (s.node && s.generation == handle >> kIndexBits && s.kind == kind) return s.node;
  }
  return nullptr;
}

Node *lookup(uint32_t handle, Kind kind) {
  // find leaves the status alone; this wrapper adds it.
  Node *n = find(handle, kind);
  setStatus(n ? ZFERR_OK : ZFERR_BADHANDLE);
  return n;
}

size_t liveHandles() { return g_live; }

}  // namespace zf::store
