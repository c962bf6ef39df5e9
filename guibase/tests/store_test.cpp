// The object store on its own interface: node lists and walks, slots, event queues, display
// lists in every mode, and the handle table refusing stale, random and wrong-kind handles.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tvxtest.hpp"
#include "zfint.hpp"

using namespace zf;

namespace {

// Drives the object store directly and judges it by returned pointers, node links and the status
// of the last call. The fixture starts the library before the store; the helpers remember the
// nodes they make, so that TearDown can destroy what a test left before the store ends. Walks adds
// a fixed tree and Lists a GC with a display list, both on top of this set-up. Marshal is
// separate: it starts the user part and checks how calls reach the window-system thread and how
// the library lock moves between threads.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    ZFR_VERSION v{{ZFRT_VERSION, sizeof(ZFR_VERSION)}, 1, 1, 2};
    ZFR_APPLICATION a{{ZFRT_APPLICATION, sizeof(ZFR_APPLICATION)}, "store", nullptr};
    ZFR_APPARGS g{{ZFRT_APPARGS, sizeof(ZFR_APPARGS)}, 0, nullptr, {}};
    ASSERT_NE(ZFINITIALIZE(&v, &a, &g), 0);
    store::init();
  }
  void TearDown() override {
    // Calls the store and not destroy(), which would erase from the set being walked. The set is
    // ordered by address, so a parent can go before its children.
    for (Node *n : made_) store::destroyNode(n);
    store::terminate();
    EXPECT_EQ(ZFTERMINATE(-1), 1);
  }

  Node *make(int list, Node *parent = nullptr, uint32_t bits = 0) {
    Node *n = store::createNode(list, parent, bits);
    // A refused creation gives null, which stays out of the set.
    if (n) made_.insert(n);
    return n;
  }
  Node *makeInChildRoot(int list, Node *owner, uint32_t bits = 0) {
    Node *n = store::createInChildRoot(list, owner, nullptr, bits);
    if (n) made_.insert(n);
    return n;
  }
  void destroy(Node *n) {
    // Forgotten first, or TearDown would destroy the same node a second time.
    made_.erase(n);
    store::destroyNode(n);
  }
  // Holds the outcome of the latest call, so a test must read it before it calls the store again.
  static uint16_t status() { return ZFGETLASTERROR(-1); }

  std::set<Node *> made_;
  tvxtest::EmulatedRoot root_;
};

// ---- Nodes and walks ----

TEST_F(Store, DestroyingTheMiddleNodeKeepsTheOthersLinked) {
  // With no parent given, nodes hang below the root of their list, and new ones go to the end: a,
  // b, c.
  Node *a = make(kWindowList), *b = make(kWindowList), *c = make(kWindowList);
  Node *r = store::root(kWindowList);
  EXPECT_EQ(r->firstChild, a);
  EXPECT_EQ(r->lastChild, c);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(c->prev, b);
  destroy(b);
  EXPECT_EQ(status(), ZFERR_OK);
  EXPECT_EQ(r->firstChild, a);
  EXPECT_EQ(r->lastChild, c);
  // The neighbours now point at each other in both directions, while the outer ends stay null.
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->prev, a);
  EXPECT_EQ(a->prev, nullptr);
  EXPECT_EQ(c->next, nullptr);
}

// Takes the first, then the last, then the only remaining node, so the root's two end pointers are
// moved one at a time and then cleared together.
TEST_F(Store, DestroyingTheEndsMovesTheRootsEnds) {
  Node *a = make(kIconList), *b = make(kIconList), *c = make(kIconList);
  destroy(a);
  EXPECT_EQ(store::root(kIconList)->firstChild, b);
  destroy(c);
  EXPECT_EQ(store::root(kIconList)->lastChild, b);
  EXPECT_EQ(b->prev, nullptr);
  EXPECT_EQ(b->next, nullptr);
  destroy(b);
  EXPECT_EQ(store::root(kIconList)->firstChild, nullptr);
  EXPECT_EQ(store::root(kIconList)->lastChild, nullptr);
}

TEST_F(Store, ChildrenOfADestroyedNodeLiveOnWithAClearParent) {
  Node *w = make(kWindowList);
  Node *c1 = make(kWindowList, w), *c2 = make(kWindowList, w);
  // Saved now because c1 is freed before its handle is looked up for the last time.
  const uint32_t h1 = c1->handle;
  destroy(w);
  EXPECT_EQ(c1->parent, nullptr);
  EXPECT_EQ(c2->parent, nullptr);
  // The children lose their sibling links along with the parent: c2 was next to c1 before.
  EXPECT_EQ(c1->next, nullptr);
  EXPECT_EQ(store::lookup(h1, Kind::Window), c1);
  // The orphans are not moved up to the root; they can be reached by handle only.
  EXPECT_EQ(store::root(kWindowList)->firstChild, nullptr);
  destroy(c1);  // only freed: nothing else is touched
  destroy(c2);
  EXPECT_EQ(store::lookup(h1, Kind::Window), nullptr);
}

TEST_F(Store, ChildRootsHoldASecondListOfChildren) {
  Node *w = make(kWindowList), *menu = make(kMenuList);
  // The list number stays that of the owner's list; being in a child root is what makes a
  // window-list node a Control and a menu-list node a MenuItem.
  Node *ctl1 = makeInChildRoot(kWindowList, w), *ctl2 = makeInChildRoot(kWindowList, w);
  Node *item = makeInChildRoot(kMenuList, menu);
  Node *sub = make(kMenuList, item);  // a submenu item below its item
  ASSERT_TRUE(ctl1 && ctl2 && item && sub);
  EXPECT_EQ(ctl1->kind, Kind::Control);
  EXPECT_EQ(item->kind, Kind::MenuItem);
  // Made with plain createNode, yet it takes the item kind because it hangs below an item.
  EXPECT_EQ(sub->kind, Kind::MenuItem);
  EXPECT_EQ(w->childRoot->owner, w);
  EXPECT_EQ(w->firstChild, nullptr);  // controls are not child windows
  EXPECT_EQ(store::firstInChildRoot(kWindowList, w, nullptr, 0), ctl1);
  EXPECT_EQ(store::nextNode(ctl1, 0, 0, 0), ctl2);
  EXPECT_EQ(store::lookup(ctl1->handle, Kind::Control), ctl1);
  // A control's handle is refused as a window's, although both belong to the same list number.
  EXPECT_EQ(store::lookup(ctl1->handle, Kind::Window), nullptr);
  // w is the only child of the windows' root, so its next is null and the call gets no owner at
  // all.
  EXPECT_EQ(store::firstInChildRoot(kWindowList, store::root(kWindowList)->firstChild->next, nullptr, 0), nullptr);
  EXPECT_EQ(status(), ZFERR_NOOBJECT);
}

// A tree for the walks: A {A1, A2}, B, C {C1}; type bits as named.
struct Tree {
  Node *A, *A1, *A2, *B, *C, *C1;
};

// Siblings keep the order of creation, so the order of the make calls below fixes the order in
// which the walks meet the nodes.
class Walks : public Store {
 protected:
  Tree t{};
  void SetUp() override {
    // The store must be up before the first node can be made.
    Store::SetUp();
    t.A = make(kWindowList, nullptr, 0x1);
    t.A1 = make(kWindowList, t.A, 0x2);
    t.A2 = make(kWindowList, t.A, 0x4);
    t.B = make(kWindowList, nullptr, 0x2);
    t.C = make(kWindowList, nullptr, 0x1);
    t.C1 = make(kWindowList, t.C, 0x4);
  }
  std::string name(Node *n) const {
    const std::pair<Node *, const char *> names[] = {{t.A, "A"}, {t.A1, "A1"}, {t.A2, "A2"},
                                                     {t.B, "B"}, {t.C, "C"},   {t.C1, "C1"}};
    for (auto &[node, s] : names)
      if (node == n) return s;
    // A null node prints as "-", which is how the table writes a walk that ended; "?" would be a
    // node outside the tree.
    return n ? "?" : "-";
  }
};

// Takes one step per row and compares the node reached and the status. For example, from A2 with
// mask 0x4 the step leaves A's children, passes B (0x2) and C (0x1) and stops at C1 (0x4).
TEST_F(Walks, NextNodeFollowsTheStepRule) {
  struct Case {
    const char *from;
    // With descend 1 the step tries the children first; 0 stays among the siblings. With wrap 1
    // the step goes on from the first sibling after the last one.
    int descend, wrap;
    // Zero accepts any node; otherwise the node's type bits must contain the bit asked for.
    uint32_t mask;
    const char *reached;
    // The end is reported in two ways: ENDOFLIST when an unfiltered step runs out of nodes,
    // NOMATCH when a mask let none through.
    uint16_t status;
  } cases[] = {
      {"A", 1, 0, 0, "A1", ZFERR_OK},  // first child
      {"A", 0, 0, 0, "B", ZFERR_OK},   // next sibling
      {"A", 2, 0, 0, "B", ZFERR_OK},   // first step: only 1 descends
      {"A1", 1, 0, 0, "A2", ZFERR_OK},
      {"A2", 1, 0, 0, "B", ZFERR_OK},  // newest child: the parent's next sibling
      {"A2", 0, 0, 0, "-", ZFERR_ENDOFLIST},
      {"A2", 0, 1, 0, "A1", ZFERR_OK},  // wrap to the parent's first child
      {"C", 0, 1, 0, "A", ZFERR_OK},
      {"C1", 1, 0, 0, "-", ZFERR_ENDOFLIST},  // one level up only
      {"C", 1, 0, 0, "C1", ZFERR_OK},
      {"A", 1, 0, 0x4, "A2", ZFERR_OK},  // skips A1
      {"A", 1, 0, 0x2, "A1", ZFERR_OK},
      {"A2", 1, 0, 0x4, "C1", ZFERR_OK},  // B and C skipped, C descended into
      {"B", 0, 0, 0x2, "-", ZFERR_NOMATCH},
      {"B", 0, 1, 0x8, "-", ZFERR_NOMATCH},  // a wrapping walk that matches nothing ends
      {"B", 0, 1, 0x2, "B", ZFERR_OK},       // round to itself when only it matches
  };
  for (const Case &c : cases) {
    // The rows name their start by text, which is turned back into the node of this test's tree.
    Node *from = nullptr;
    for (Node *n : {t.A, t.A1, t.A2, t.B, t.C, t.C1})
      if (name(n) == c.from) from = n;
    Node *r = store::nextNode(from, c.descend, c.wrap, c.mask);
    EXPECT_EQ(name(r), c.reached) << c.from << " descend " << c.descend << " wrap " << c.wrap << " mask " << c.mask;
    EXPECT_EQ(status(), c.status) << c.from;
  }
}

TEST_F(Walks, FirstNodeAndItsFailures) {
  EXPECT_EQ(store::firstNode(kWindowList, nullptr, 0), t.A);
  // A1 has the bit too and comes earlier in the tree, but only the nodes directly below the root
  // are looked at.
  EXPECT_EQ(store::firstNode(kWindowList, nullptr, 0x2), t.B);
  // With A as parent the search runs over A's children: A1 (0x2) is skipped.
  EXPECT_EQ(store::firstNode(kWindowList, t.A, 0x4), t.A2);
  EXPECT_EQ(store::firstNode(kWindowList, nullptr, 0x8), nullptr);
  EXPECT_EQ(status(), ZFERR_NOMATCH);
  // kLists is refused as a list number, here and in createNode below.
  EXPECT_EQ(store::firstNode(kLists, nullptr, 0), nullptr);
  EXPECT_EQ(status(), ZFERR_NOOBJECT);
  // No accelerator was made, and an empty list reports NOOBJECT, not the NOMATCH of a filter that
  // found nothing.
  EXPECT_EQ(store::firstNode(kAccelList, nullptr, 0), nullptr);
  EXPECT_EQ(status(), ZFERR_NOOBJECT);
  EXPECT_EQ(store::createNode(kLists, nullptr, 0), nullptr);
  EXPECT_EQ(status(), ZFERR_NOOBJECT);
}

TEST_F(Walks, ADepthFirstWalkVisitsEveryNodeOnce) {
  std::string seen;
  // Descend 1 gives the full order: A leads to A1, A2 has no next sibling and so leads to B, and
  // C1 ends the walk because C is the last at its level.
  for (Node *n = store::firstNode(kWindowList, nullptr, 0); n; n = store::nextNode(n, 1, 0, 0)) seen += name(n) + " ";
  EXPECT_EQ(seen, "A A1 A2 B C C1 ");
}

// ---- Slots ----

TEST_F(Store, SlotsFillOnceAndReportTheirState) {
  Node *n = make(kGcList);
  // Slot 2 exists but was not filled, which is a different status from the slot 3 below that a
  // node does not have.
  EXPECT_EQ(store::querySlot(n, 2), nullptr);
  EXPECT_EQ(status(), ZFERR_SLOTEMPTY);
  void *block = store::allocSlot(n, 2, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(status(), ZFERR_OK);
  // The null result goes with an OK status, so a caller can't tell from the status alone that no
  // new block was made.
  EXPECT_EQ(store::allocSlot(n, 2, 32), nullptr);  // filled: the old block stays
  EXPECT_EQ(status(), ZFERR_OK);
  EXPECT_EQ(store::querySlot(n, 2), block);
  EXPECT_EQ(store::allocSlot(n, 3, 8), nullptr);
  EXPECT_EQ(status(), ZFERR_BADSLOT);
  EXPECT_EQ(store::querySlot(n, 3), nullptr);
  EXPECT_EQ(status(), ZFERR_BADSLOT);
}

// ---- Event queues ----

TEST_F(Store, EventsComeOutInTheOrderQueued) {
  Node *w = make(kWindowList);
  EventNode out;
  // A marker value that shows whether a failed take writes to the caller's event.
  out.type = 77;
  ASSERT_TRUE(store::makeQueue(w));
  EXPECT_FALSE(store::takeEvent(w, &out));
  EXPECT_EQ(status(), ZFERR_QUEUEEMPTY);
  EXPECT_EQ(out.type, 77);  // untouched
  EXPECT_FALSE(store::peekEvent(w, &out));
  // The values follow from the type, so a mixed-up event would show: type 2 carries 20 and 200.
  for (uint16_t t = 1; t <= 3; ++t) ASSERT_TRUE(store::queueEvent(w, 1, 0, t, 0, t * 10, t * 100, nullptr));
  // Peeking leaves the event in place: the first take below still returns type 1.
  ASSERT_TRUE(store::peekEvent(w, &out));
  EXPECT_EQ(out.type, 1);
  for (uint16_t t = 1; t <= 3; ++t) {
    ASSERT_TRUE(store::takeEvent(w, &out));
    EXPECT_EQ(out.type, t);
    EXPECT_EQ(out.value1, t * 10);
    EXPECT_EQ(out.value2, t * 100);
  }
  EXPECT_FALSE(store::takeEvent(w, &out));
  ASSERT_TRUE(store::queueEvent(w, 1, 0, 9, 0, 0, 0, nullptr));  // left for destroy to free
}

// ---- Display lists ----

class Lists : public Store {
 public:  // the table's operations use these
  Node *gc = nullptr;
  void SetUp() override {
    Store::SetUp();
    gc = make(kGcList);
    // Must exist before any add or go, since both pass no header and so rely on the GC's own list.
    ASSERT_NE(store::makeDisplayList(gc), nullptr);
  }
  // Inserts an element without arguments. Unless told otherwise it gets type bit 1, which the
  // purge and iteration filters look at.
  void add(int mode, uint32_t id, uint32_t bits = 1) {
    store::insertElement(gc, nullptr, mode, id, bits, 0, nullptr, nullptr, 0);
  }
  // Mode 0 goes to the first element, 1 to the last, 4 to an id; 5 and 6 look for an id forward
  // and backward from the current element.
  void go(int mode, uint32_t value = 0) { store::position(gc, nullptr, mode, value); }
  // "ids | current", transient elements marked with t.
  std::string show() const {
    const DisplayList *l = gc->display;
    std::string s;
    int counted = 0;
    const Element *prev = nullptr;
    for (const Element *e = l->first; e; prev = e, e = e->next) {
      EXPECT_EQ(e->prev, prev);
      s += std::to_string(e->id) + ((e->flags & kElemTransient) ? "t " : " ");
      ++counted;
    }
    // After the loop prev is the last element seen, or null for an empty list.
    EXPECT_EQ(l->last, prev);
    EXPECT_EQ(l->count, counted);
    s += "|";
    if (l->current) s += " " + std::to_string(l->current->id);
    return s;
  }
};

// Runs the operations of each row on an empty list. An inserted element becomes the current one,
// so with 1 and 3 in the list, going to 1 and adding 2 in mode 0 gives "1 2 3 | 2".
TEST_F(Lists, EveryInsertPositionDeleteAndPurgeMode) {
  struct Case {
    const char *what;
    // Where ids repeat, the operations end by replacing the current element with 8, which shows
    // which one was found: in 7 1 7, searching forward from 1 gives "7 1 8" and backward gives "8
    // 1 7".
    std::function<void(Lists &)> ops;
    const char *list;
    // The status of the last operation in the row only; earlier ones are not checked.
    uint16_t status;
  } cases[] = {
      {"mode 1 into an empty list", [](Lists &t) { t.add(1, 1); }, "1 | 1", ZFERR_OK},
      {"mode 0 after the last", [](Lists &t) { t.add(0, 1), t.add(0, 2); }, "1 2 | 2", ZFERR_OK},
      {"mode 0 after the current", [](Lists &t) { t.add(0, 1), t.add(0, 3), t.go(4, 1), t.add(0, 2); }, "1 2 3 | 2",
       ZFERR_OK},
      {"mode 1 before the current", [](Lists &t) { t.add(0, 1), t.add(0, 3), t.add(1, 2); }, "1 2 3 | 2", ZFERR_OK},
      {"mode 1 at the head", [](Lists &t) { t.add(0, 2), t.go(0), t.add(1, 1); }, "1 2 | 1", ZFERR_OK},
      {"mode 2 replaces the current", [](Lists &t) { t.add(0, 1), t.add(0, 2), t.add(2, 9); }, "1 9 | 9", ZFERR_OK},
      {"mode 2 without a current", [](Lists &t) { t.add(2, 9); }, "|", ZFERR_NOELEMENT},
      {"an unknown mode does nothing", [](Lists &t) { t.add(0, 1), t.add(7, 2); }, "1 | 1", 0},
      {"mode 3 is transient", [](Lists &t) { t.add(0, 1), t.add(3, 2); }, "1 2t | 2", ZFERR_OK},
      {"purge mode 1 keeps the order of the rest",
       [](Lists &t) { t.add(0, 1), t.add(3, 2), t.add(0, 3), t.add(3, 4), store::purge(t.gc, nullptr, 1, 0); },
       "1 3 | 3", ZFERR_OK},
      {"purge mode 1 without transients", [](Lists &t) { t.add(0, 1), store::purge(t.gc, nullptr, 1, 0); }, "1 | 1",
       ZFERR_NOMATCH},
      {"purge by type bits",
       [](Lists &t) { t.add(0, 1, 1), t.add(0, 2, 2), t.add(0, 3, 1), store::purge(t.gc, nullptr, 0, 2); }, "1 3 | 3",
       ZFERR_OK},
      {"purge by bits that nothing has", [](Lists &t) { t.add(0, 1, 1), store::purge(t.gc, nullptr, 0, 4); }, "1 | 1",
       ZFERR_NOMATCH},
      {"purge of everything", [](Lists &t) { t.add(0, 1), t.add(3, 2), store::purge(t.gc, nullptr, 0, 0); }, "|",
       ZFERR_OK},
      {"purge of an empty list", [](Lists &t) { store::purge(t.gc, nullptr, 0, 0); }, "|", ZFERR_LISTEMPTY},
      {"deleting the last makes the previous current",
       [](Lists &t) { t.add(0, 1), t.add(0, 2), t.add(0, 3), store::deleteCurrent(t.gc, nullptr); }, "1 2 | 2",
       ZFERR_OK},
      {"deleting a middle one makes the next current",
       [](Lists &t) { t.add(0, 1), t.add(0, 2), t.add(0, 3), t.go(4, 2), store::deleteCurrent(t.gc, nullptr); },
       "1 3 | 3", ZFERR_OK},
      {"deleting the only element empties the list", [](Lists &t) { t.add(0, 1), store::deleteCurrent(t.gc, nullptr); },
       "|", ZFERR_OK},
      {"deleting without a current", [](Lists &t) { store::deleteCurrent(t.gc, nullptr); }, "|", ZFERR_NOELEMENT},
      {"position 1 is the last", [](Lists &t) { t.add(0, 1), t.add(0, 2), t.go(0), t.go(1); }, "1 2 | 2", ZFERR_OK},
      {"position 4 with a missing id stays", [](Lists &t) { t.add(0, 1), t.add(0, 2), t.go(0), t.go(4, 5); }, "1 2 | 1",
       ZFERR_NOELEMENT},
      {"position 5 searches forward from the current",
       [](Lists &t) { t.add(0, 7), t.add(0, 1), t.add(0, 7), t.go(4, 1), t.go(5, 7), t.add(2, 8); }, "7 1 8 | 8",
       ZFERR_OK},
      {"position 5 finds the current itself", [](Lists &t) { t.add(0, 7), t.add(0, 1), t.go(5, 1); }, "7 1 | 1",
       ZFERR_OK},
      {"position 6 searches backward",
       [](Lists &t) { t.add(0, 7), t.add(0, 1), t.add(0, 7), t.go(4, 1), t.go(6, 7), t.add(2, 8); }, "8 1 7 | 8",
       ZFERR_OK},
      {"position 5 past the end stays", [](Lists &t) { t.add(0, 7), t.add(0, 1), t.go(5, 7); }, "7 1 | 1",
       ZFERR_NOELEMENT},
      {"position in an empty list", [](Lists &t) { t.go(0); }, "|", ZFERR_LISTEMPTY},
      {"an unknown position mode", [](Lists &t) { t.add(0, 1), t.go(2); }, "1 | 1", ZFERR_BADMODE},
  };
  for (const Case &c : cases) {
    // Empties the list left by the row before. The status this sets is replaced by the row's own
    // last operation.
    store::purge(gc, nullptr, 0, 0);
    c.ops(*this);
    EXPECT_EQ(status(), c.status) << c.what;
    EXPECT_EQ(show(), c.list) << c.what;
  }
}

TEST_F(Lists, ArgumentBlocksAreCopiedOrBorrowed) {
  char source[8] = "abcdefg";
  // A size above zero makes the element take a copy; the 8 bytes include the terminator.
  Element *copy = store::insertElement(gc, nullptr, 0, 1, 1, 11, source, source, sizeof source);
  ASSERT_NE(copy, nullptr);
  // Size 0 with a pointer makes the element borrow the caller's memory, which must then outlive
  // the element.
  Element *borrowed = store::insertElement(gc, nullptr, 0, 2, 1, 12, source, source, 0);
  ASSERT_NE(borrowed, nullptr);
  // Changing the source afterwards tells the two apart: the copy still begins with 'a'.
  source[0] = 'X';
  EXPECT_NE(copy->args, static_cast<void *>(source));
  EXPECT_EQ(static_cast<char *>(copy->args)[0], 'a');
  EXPECT_EQ(copy->flags & kElemArgsBorrowed, 0);
  EXPECT_EQ(borrowed->args, static_cast<void *>(source));
  EXPECT_NE(borrowed->flags & kElemArgsBorrowed, 0);
  // The caller's pointer is kept as given, even when the arguments beside it are copied.
  EXPECT_EQ(copy->callerPtr, static_cast<void *>(source));
  // Replacing frees the owned block and takes the new arguments.
  go(4, 1);
  // Mode 2 works on the current element, hence the move to id 1 before it. The size 4 takes in the
  // terminator that the string comparison needs.
  Element *replaced = store::insertElement(gc, nullptr, 2, 3, 2, 13, nullptr, "xyz", 4);
  // The element itself is reused, so pointers to it stay valid, but pointers to its old arguments
  // do not.
  ASSERT_EQ(replaced, copy);
  EXPECT_STREQ(static_cast<char *>(replaced->args), "xyz");
  EXPECT_EQ(replaced->opcode, 13);
  EXPECT_EQ(store::currentElement(gc, nullptr), replaced);
}

TEST_F(Lists, IterationKeepsItsOwnCursor) {
  add(0, 1, 1);
  add(0, 2, 2);
  add(0, 3, 1);
  go(4, 2);
  std::string seen;
  // Bit 1 selects elements 1 and 3 and passes over 2, which is the current one all along.
  for (Element *e = store::iterateFirst(gc, nullptr, 1); e; e = store::iterateNext(gc, nullptr, 1))
    seen += std::to_string(e->id);
  EXPECT_EQ(seen, "13");
  EXPECT_EQ(status(), ZFERR_NOMATCH);
  // The cursor stays at the end; without a filter the same end is reported as ENDOFLIST.
  EXPECT_EQ(store::iterateNext(gc, nullptr, 0), nullptr);
  EXPECT_EQ(status(), ZFERR_ENDOFLIST);
  EXPECT_EQ(store::currentElement(gc, nullptr)->id, 2u);  // the cursor never moved it
  // Deleting the element under the cursor moves the cursor on.
  ASSERT_NE(store::iterateFirst(gc, nullptr, 0), nullptr);  // cursor now on 2
  // Removes 2, the current element. The cursor holds the element to hand out next, so it has to
  // move to 3 or it would point at freed memory.
  store::deleteCurrent(gc, nullptr);
  EXPECT_EQ(store::iterateNext(gc, nullptr, 0)->id, 3u);
  store::purge(gc, nullptr, 0, 0);
  // Iterating an empty list reports NOOBJECT, where purge and position report LISTEMPTY.
  EXPECT_EQ(store::iterateFirst(gc, nullptr, 0), nullptr);
  EXPECT_EQ(status(), ZFERR_NOOBJECT);
}

TEST_F(Lists, AnExplicitHeaderServesAsTheList) {
  // Per-GC data of an extension: one element per GC in the extension's own list.
  Node *ext = make(kExtensionList);
  // The header is passed explicitly below and takes the place of a GC's own list.
  DisplayList *perGc = store::makeDisplayList(ext);
  const uint32_t data = 0xABCD;
  ASSERT_NE(store::insertElement(ext, perGc, 0, gc->handle, 0, 0, nullptr, &data, sizeof data), nullptr);
  // The header alone is enough, with no node. The GC's handle serves as the element id, so mode 4
  // finds the data of that GC.
  ASSERT_TRUE(store::position(nullptr, perGc, 4, gc->handle));
  EXPECT_EQ(*static_cast<uint32_t *>(store::currentElement(nullptr, perGc)->args), data);
  Node *bare = make(kGcList);  // no list of its own
  // With neither a header nor a list on the node there is nowhere to insert.
  EXPECT_EQ(store::insertElement(bare, nullptr, 0, 1, 0, 0, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(status(), ZFERR_NOELEMENT);
}

// ---- Handles ----

TEST_F(Store, StaleRandomAndWrongKindHandlesAreRefused) {
  Node *w = make(kWindowList), *g = make(kGcList), *m = make(kMenuList);
  EXPECT_EQ(store::lookup(w->handle, Kind::Window), w);
  EXPECT_EQ(store::lookup(g->handle, Kind::Gc), g);
  // The handle is live, but the kind asked for must match as well.
  EXPECT_EQ(store::lookup(g->handle, Kind::Window), nullptr);
  EXPECT_EQ(status(), ZFERR_BADHANDLE);
  EXPECT_EQ(store::lookup(m->handle, Kind::Icon), nullptr);
  EXPECT_EQ(store::lookup(0, Kind::Window), nullptr);
  // Read before destroy, which frees the node that holds it.
  const uint32_t stale = w->handle;
  destroy(w);
  EXPECT_EQ(store::lookup(stale, Kind::Window), nullptr);
  // Slots are taken again only much later: the stale handle stays refused meanwhile.
  std::vector<uint32_t> later;
  // One window is made and destroyed at a time. If its slot came back at once with the same
  // handle, the stale handle would find a new window.
  for (int i = 0; i < 5000; ++i) {
    Node *n = make(kWindowList);
    later.push_back(n->handle);
    EXPECT_NE(n->handle, stale);
    destroy(n);
  }
  EXPECT_EQ(store::lookup(stale, Kind::Window), nullptr);
  // The 5000 handles handed out meanwhile are stale too and must be refused in the same way.
  for (uint32_t h : later) EXPECT_EQ(store::lookup(h, Kind::Window), nullptr);
  // A fixed seed gives the same values in every run.
  std::mt19937 rng(7);
  size_t accepted = 0;
  // Generations start from a value of the process id, so a random value may now and then be
  // a live node's own handle: only values that are no node's handle must be refused.
  for (int i = 0; i < 100000; ++i) {
    const uint32_t h = rng();
    for (Kind k : {Kind::Window, Kind::Gc, Kind::Menu})
      if (Node *n = store::find(h, k); n && n->handle != h) ++accepted;
  }
  EXPECT_EQ(accepted, 0u);
  // Pointers to nodes are never taken as handles.
  EXPECT_EQ(store::lookup(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g)), Kind::Gc), nullptr);
}

TEST_F(Store, HandlesOfNodesLeftAtTheEndAreRefusedAfterwards) {
  Node *w = make(kWindowList);
  const uint32_t h = w->handle;
  // Ends the store with w still in it. The node's memory stays, but its handle must stop working.
  store::terminate();
  EXPECT_EQ(store::lookup(h, Kind::Window), nullptr);
  // Started again so that TearDown finds a running store to end.
  store::init();
  // The new store does not know w, so TearDown must not pass it to destroyNode.
  made_.erase(w);
  delete w;  // the test's own node: the store keeps no trace of it
}

}  // namespace

// ---- Calls handed to the window-system thread ----

namespace {

// Starts the library and then its user part, and ends them in the opposite order. The store is not
// started by hand here, unlike in Store.
class Marshal : public ::testing::Test {
 protected:
  void SetUp() override {
    ZFR_VERSION v{{ZFRT_VERSION, sizeof(ZFR_VERSION)}, 1, 1, 2};
    ZFR_APPLICATION a{{ZFRT_APPLICATION, sizeof(ZFR_APPLICATION)}, "marshal", nullptr};
    ZFR_APPARGS g{{ZFRT_APPARGS, sizeof(ZFR_APPARGS)}, 0, nullptr, {}};
    ASSERT_NE(ZFINITIALIZE(&v, &a, &g), 0);
    ASSERT_EQ(ZFUSERINITIALIZE(-1, 0), 1);
  }
  void TearDown() override {
    EXPECT_EQ(ZFUSERTERMINATE(-1), 1);
    EXPECT_EQ(ZFTERMINATE(-1), 1);
  }
  tvxtest::EmulatedRoot root_;
};

TEST_F(Marshal, AsynchronousCallsRunLaterInPostingOrder) {
  // The routines run on another thread and hold their own share of the vector, so it lives as long
  // as any of them.
  auto order = std::make_shared<std::vector<int>>();
  const TID caller = TxQueryThreadId();
  // Held while posting: the routines need the lock before they can record anything, so none can
  // get ahead of the check below.
  ASSERT_TRUE(lockTake());
  for (int i = 1; i <= 3; ++i) {
    callAsync([order, i, caller] {
      EXPECT_NE(TxQueryThreadId(), caller);
      lockTake();  // a routine takes the lock itself
      order->push_back(i);
      lockGive();
      return uint16_t{0};
    });
  }
  EXPECT_TRUE(order->empty());  // the caller holds the lock: nothing has run yet
  // Waits for its routine, which comes after the three posted ones. The caller's lock has to be
  // let go for the wait, or the routines would block on lockTake and the call would not return.
  const uint16_t r = callSync([order] {
    lockTake();
    order->push_back(4);
    lockGive();
    return uint16_t{0x55};
  });
  // The routine's return value comes back through the call.
  EXPECT_EQ(r, 0x55);
  EXPECT_EQ(*order, (std::vector<int>{1, 2, 3, 4}));
  // The wait must not change what the caller holds: one request before, one after.
  EXPECT_EQ(lockHeld(), 1u);  // the caller's request is back
  lockGive();
}

// A thread that ends while it holds the library lock (twice over) hands it on: the next
// export takes it, and so does the window-system thread, for the rest of the process.
TEST_F(Marshal, AThreadThatEndsHoldingTheLockLeavesItFree) {
  TID tid = 0;
  ASSERT_EQ(TxCreateThread(
                &tid,
                [](PVOID) {
                  // Taken twice and not given back, so releasing a single level at thread end
                  // would leave it locked.
                  lockTake();
                  lockTake();
                },
                0, 0, 65536),
            NO_ERROR);
  // The lock can be expected free only once the thread has really ended.
  ASSERT_EQ(TxWaitThread(&tid, DCWW_WAIT), NO_ERROR);
  {
    ApiLock lock;
    EXPECT_TRUE(lock);
    // One, not three: the ended thread's requests do not add to this thread's count.
    EXPECT_EQ(lockHeld(), 1u);
  }
  EXPECT_EQ(lockHeld(), 0u);
  // The window-system thread takes the lock as well; 0x55 comes back only if it got it.
  const uint16_t r = callSync([] {
    RoutineLock lock;
    return static_cast<uint16_t>(lock ? 0x55 : 0);
  });
  EXPECT_EQ(r, 0x55);
  // The caller held nothing before the call, so nothing may be given back to it.
  EXPECT_EQ(lockHeld(), 0u);
  while (lockHeld()) lockGive();  // what a failed take above may have left
}

}  // namespace
