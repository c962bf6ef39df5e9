// The object model in one process: class construction, method tables and overrides,
// parent calls, metaclasses and class methods, instance data, the class manager and
// ZIMError.
#include <gtest/gtest.h>

#include <string>

#include "tarvex/dkclass.h"
#include "tarvex/zim.h"
#include "tvxtest_zim.hpp"

namespace {

using tvxtest::zimErrorOf;

// A small hierarchy: Animal (speak, legs; data: legs count) <- Dog (overrides speak,
// adds fetch; data: name) with metaclass M_Dog (overrides the kind title).
struct AnimalCD {
  // Null until the class is constructed. buildHierarchy reads Dog's copy of this field to see
  // whether its work is already done.
  ZIMClass *classObject;
  // The token fields follow classObject in the order of the newMethods table, speak and then legs.
  // The definition passes just the address of this struct, so a reordered table or field would
  // have to be matched in the other.
  zimMToken speak;
  zimMToken legs;
} AnimalClassData;
// Receives parentMtab, the method table that parent calls resolve against. dogSpeak uses Dog's
// counterpart of this variable.
ZIMCClassData AnimalCClassData;
struct DogCD {
  ZIMClass *classObject;
  zimMToken fetch;
} DogClassData;
ZIMCClassData DogCClassData;
struct MAnimalCD {
  ZIMClass *classObject;
  zimMToken kind;
} M_AnimalClassData;
ZIMCClassData M_AnimalCClassData;
struct MDogCD {
  // M_Dog introduces no method, so there is no token field here. Its override of kind is reached
  // through M_Animal's token.
  ZIMClass *classObject;
} M_DogClassData;
ZIMCClassData M_DogCClassData;

struct AnimalData {
  ULONG legs;
};
struct DogData {
  // Sixteen bytes including the NUL, so writers have to bound the copy, as the instance data test
  // does with snprintf.
  char name[16];
};

using SpeakFn = std::string *(*)(ZIMObject *, std::string *);
using LegsFn = ULONG (*)(ZIMObject *);
using KindFn = PCSZ (*)(ZIMClass *);

// Appends rather than assigns, so the text shows which versions ran and in what order.
std::string *animalSpeak(ZIMObject *, std::string *out) {
  *out += "...";
  return out;
}
ULONG animalLegs(ZIMObject *self) {
  // Asks for Animal's part of the object by naming Animal's class, not the class of self. That is
  // why the same procedure works unchanged on a Dog, whose own data is a separate block.
  return static_cast<AnimalData *>(zimDataOf(self, AnimalClassData.classObject))->legs;
}
// Dog's version adds its text first and then calls Animal's, so a dog yields "woof" followed by
// "...". The parent call goes through the method table of Dog's parent. Resolving speak on self
// instead would find dogSpeak again and recurse without end. The token is Animal's because Dog
// overrides speak and does not introduce it.
std::string *dogSpeak(ZIMObject *self, std::string *out) {
  *out += "woof";
  // Passes the call on to the parent's version.
  return reinterpret_cast<SpeakFn>(zimParentResolve(DogCClassData.parentMtab, AnimalClassData.speak))(self, out);
}
// Returns a pointer into the object's own instance data, so the text must not be used after the
// object is released.
PCSZ dogFetch(ZIMObject *self) { return static_cast<DogData *>(zimDataOf(self, DogClassData.classObject))->name; }
PCSZ animalKind(ZIMClass *) { return "animal"; }
PCSZ dogKind(ZIMClass *) { return "dog"; }

// Builds the four classes in dependency order: M_Animal, Animal, M_Dog, Dog. Each step reads class
// objects or tokens that an earlier step filled in. Tests call this first and share the result.
// The guard tests Dog because it is built last, and constructing a name a second time raises
// ZIMERR_DUPLICATECLASS.
void buildHierarchy() {
  if (DogClassData.classObject) return;
  zimEnvironmentNew();
  ZIMNEWMETHOD mAnimal[] = {{"kind", reinterpret_cast<ZIMPROC>(&animalKind)}};
  ZIMCLASSDEF s{};
  s.name = "M_Animal";
  // Version 0.0 asks for no particular version, as the class manager test shows with Animal.
  s.parent = zimFindClass("ZIMClass", 0, 0);
  s.major = 1;
  s.minor = 3;
  s.cNew = 1;
  s.newMethods = mAnimal;
  s.classData = &M_AnimalClassData;
  s.cclassData = &M_AnimalCClassData;
  zimConstructClass(&s);

  ZIMNEWMETHOD animal[] = {{"speak", reinterpret_cast<ZIMPROC>(&animalSpeak)},
                           {"legs", reinterpret_cast<ZIMPROC>(&animalLegs)}};
  // Clears what the previous definition left behind. Animal sets no parent here, so without the
  // reset ZIMClass would stay as its parent.
  s = ZIMCLASSDEF{};
  s.name = "Animal";
  s.metaclass = M_AnimalClassData.classObject;
  s.cbInstance = sizeof(AnimalData);
  s.major = 1;
  s.minor = 3;
  s.cNew = 2;
  s.newMethods = animal;
  s.classData = &AnimalClassData;
  s.cclassData = &AnimalCClassData;
  zimConstructClass(&s);

  // The table copies the token's value at this point, so M_Animal must already be constructed.
  // Filled any earlier, it would hold a null token.
  ZIMOVERRIDE mDog[] = {{M_AnimalClassData.kind, reinterpret_cast<ZIMPROC>(&dogKind)}};
  s = ZIMCLASSDEF{};
  s.name = "M_Dog";
  s.parent = M_AnimalClassData.classObject;
  s.major = 1;
  s.minor = 0;
  s.cOverride = 1;
  s.overrides = mDog;
  s.classData = &M_DogClassData;
  s.cclassData = &M_DogCClassData;
  zimConstructClass(&s);

  ZIMNEWMETHOD dog[] = {{"fetch", reinterpret_cast<ZIMPROC>(&dogFetch)}};
  // Needs Animal's speak token, which exists once Animal has been constructed above.
  ZIMOVERRIDE dogOver[] = {{AnimalClassData.speak, reinterpret_cast<ZIMPROC>(&dogSpeak)}};
  s = ZIMCLASSDEF{};
  s.name = "Dog";
  s.parent = AnimalClassData.classObject;
  s.metaclass = M_DogClassData.classObject;
  // The size of Dog's own data alone. Animal's block is declared by Animal's definition and is not
  // counted again here.
  s.cbInstance = sizeof(DogData);
  s.major = 2;
  s.minor = 1;
  s.cNew = 1;
  s.newMethods = dog;
  s.cOverride = 1;
  s.overrides = dogOver;
  s.classData = &DogClassData;
  s.cclassData = &DogCClassData;
  zimConstructClass(&s);
}

// Uses one token, Animal's speak, on two objects. The procedure found depends on the object's
// class, so the animal gives "..." and the dog gives "woof...", the second half coming from the
// parent call in dogSpeak.
TEST(ZimClasses, OverridesResolveOnTheObjectAndParentCallsReachTheParent) {
  buildHierarchy();
  ZIMObject *animal = zimNew(AnimalClassData.classObject);
  ZIMObject *dog = zimNew(DogClassData.classObject);
  std::string a, d;
  reinterpret_cast<SpeakFn>(zimResolve(animal, AnimalClassData.speak))(animal, &a);
  reinterpret_cast<SpeakFn>(zimResolve(dog, AnimalClassData.speak))(dog, &d);
  EXPECT_EQ(a, "...");
  EXPECT_EQ(d, "woof...");
  // By name: the most derived procedure; unknown names give NULL.
  EXPECT_EQ(zimResolveByName(dog, "speak"), reinterpret_cast<ZIMPROC>(&dogSpeak));
  EXPECT_EQ(zimResolveByName(dog, "fetch"), reinterpret_cast<ZIMPROC>(&dogFetch));
  // Lookup by name reports a missing method with null, whereas zimResolve with Dog's fetch token
  // on an animal raises ZIMERR_BADTOKEN, as the misuse test checks.
  EXPECT_EQ(zimResolveByName(animal, "fetch"), nullptr);
  EXPECT_STREQ(zimTokenName(DogClassData.fetch), "fetch");
  zimRelease(animal);
  zimRelease(dog);
}

TEST(ZimClasses, InstanceDataOfEachClassIsSeparateAndStartsZero) {
  buildHierarchy();
  ZIMObject *dog = zimNew(DogClassData.classObject);
  auto *ad = static_cast<AnimalData *>(zimDataOf(dog, AnimalClassData.classObject));
  auto *dd = static_cast<DogData *>(zimDataOf(dog, DogClassData.classObject));
  EXPECT_EQ(ad->legs, 0u);
  EXPECT_EQ(dd->name[0], '\0');
  ad->legs = 4;
  std::snprintf(dd->name, sizeof dd->name, "stick");
  // The count was written through the data pointer and is read back through the inherited method,
  // which shows that both reach the same block.
  EXPECT_EQ(reinterpret_cast<LegsFn>(zimResolve(dog, AnimalClassData.legs))(dog), 4u);
  EXPECT_STREQ(reinterpret_cast<PCSZ (*)(ZIMObject *)>(zimResolve(dog, DogClassData.fetch))(dog), "stick");
  EXPECT_EQ(ad->legs, 4u) << "the dog's data must not overlap the animal's";
  zimRelease(dog);
}

// A class object is itself an object whose class is its metaclass, so zimResolve takes it like an
// instance. M_Animal's kind token gives animalKind on Animal and, through M_Dog's override,
// dogKind on Dog.
TEST(ZimClasses, ClassMethodsResolveOnTheClassObjectThroughItsMetaclass) {
  buildHierarchy();
  EXPECT_STREQ(reinterpret_cast<KindFn>(zimResolve(AnimalClassData.classObject, M_AnimalClassData.kind))(
                   AnimalClassData.classObject),
               "animal");
  EXPECT_STREQ(
      reinterpret_cast<KindFn>(zimResolve(DogClassData.classObject, M_AnimalClassData.kind))(DogClassData.classObject),
      "dog");
  EXPECT_EQ(zimClassMetaclass(DogClassData.classObject), M_DogClassData.classObject);
  EXPECT_EQ(zimGetClass(DogClassData.classObject), M_DogClassData.classObject);
  EXPECT_EQ(zimClassParent(DogClassData.classObject), AnimalClassData.classObject);
  EXPECT_STREQ(zimClassName(DogClassData.classObject), "Dog");
  ZIMObject *dog = zimNew(DogClassData.classObject);
  EXPECT_STREQ(zimGetClassName(dog), "Dog");
  EXPECT_TRUE(zimIsA(dog, AnimalClassData.classObject));
  // Ancestry follows the parent chain and not the metaclass, so an instance of Dog is no M_Animal.
  EXPECT_FALSE(zimIsA(dog, M_AnimalClassData.classObject));
  zimRelease(dog);
}

// A nonzero request matches when the major number is equal and the minor number is no higher than
// the class's own. Animal is 1.3, so 1.2 and 1.3 are found while 1.4 and 2.0 are not. Dog is 2.1,
// so 1.0 is refused although it is older. Names are compared with case, so "animal" is not found.
TEST(ZimClasses, ClassManagerFindsCompatibleVersionsOnly) {
  buildHierarchy();
  struct Case {
    const char *name;
    ULONG major, minor;
    bool found;
  } cases[] = {
      {"Animal", 0, 0, true},  {"Animal", 1, 3, true},  {"Animal", 1, 2, true},
      {"Animal", 1, 4, false}, {"Animal", 2, 0, false}, {"Dog", 2, 1, true},
      {"Dog", 1, 0, false},    {"animal", 0, 0, false}, {"Cat", 0, 0, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(zimFindClass(c.name, c.major, c.minor) != nullptr, c.found) << c.name << " " << c.major << "." << c.minor;
  ULONG major = 0, minor = 0;
  EXPECT_TRUE(zimClassVersion(DogClassData.classObject, &major, &minor));
  EXPECT_EQ(major, 2u);
  EXPECT_EQ(minor, 1u);
}

TEST(ZimErrors, MisuseRaisesTheErrorWithItsCode) {
  buildHierarchy();
  ZIMObject *animal = zimNew(AnimalClassData.classObject);
  // Zero-filled and not made by zimNew, so it belongs to no class.
  ZIMObject junk{};
  // A token of a class the object does not descend from; a damaged object; a null token.
  EXPECT_EQ(zimErrorOf([&] { zimResolve(animal, DogClassData.fetch); }), ZIMERR_BADTOKEN);
  EXPECT_EQ(zimErrorOf([&] { zimResolve(&junk, AnimalClassData.speak); }), ZIMERR_BADOBJECT);
  EXPECT_EQ(zimErrorOf([&] { zimResolve(nullptr, AnimalClassData.speak); }), ZIMERR_BADOBJECT);
  EXPECT_EQ(zimErrorOf([&] { zimResolve(animal, nullptr); }), ZIMERR_BADTOKEN);
  // The table searched is that of Dog's parent, Animal, which knows nothing of fetch. A parent
  // call can reach just the methods the parent has.
  EXPECT_EQ(zimErrorOf([&] { zimParentResolve(DogCClassData.parentMtab, DogClassData.fetch); }), ZIMERR_BADTOKEN);
  // Here the object is at fault and not a token: an animal has no Dog block, so the code is
  // ZIMERR_BADOBJECT.
  EXPECT_EQ(zimErrorOf([&] { zimDataOf(animal, DogClassData.classObject); }), ZIMERR_BADOBJECT);
  zimRelease(animal);
}

// Each definition breaks a different rule: no name, a name already taken, an override of a method
// the class does not inherit, and a metaclass that does not fit the parent's. The error must also
// leave the rejected new names unregistered, which the two lookups at the end check.
TEST(ZimErrors, ClassesThatCannotBeBuiltAreRefused) {
  buildHierarchy();
  // The token itself is valid, since Dog is built. It is wrong for Cat because Cat's parent is
  // Animal, which has no fetch.
  ZIMOVERRIDE foreign[] = {{DogClassData.fetch, reinterpret_cast<ZIMPROC>(&dogFetch)}};
  ZIMCLASSDEF noName{}, dup{}, badOverride{}, badMeta{};
  dup.name = "Animal";
  badOverride.name = "Cat";
  badOverride.parent = AnimalClassData.classObject;
  badOverride.cOverride = 1;
  badOverride.overrides = foreign;  // Cat does not descend from Dog
  badMeta.name = "Puppy";
  badMeta.parent = DogClassData.classObject;
  badMeta.metaclass = M_AnimalClassData.classObject;  // not descended from M_Dog
  EXPECT_EQ(zimErrorOf([&] { zimConstructClass(&noName); }), ZIMERR_BADDEF);
  EXPECT_EQ(zimErrorOf([&] { zimConstructClass(&dup); }), ZIMERR_DUPLICATECLASS);
  EXPECT_EQ(zimErrorOf([&] { zimConstructClass(&badOverride); }), ZIMERR_BADDEF);
  EXPECT_EQ(zimErrorOf([&] { zimConstructClass(&badMeta); }), ZIMERR_BADDEF);
  EXPECT_EQ(zimFindClass("Cat", 0, 0), nullptr);
  EXPECT_EQ(zimFindClass("Puppy", 0, 0), nullptr);
}

TEST(ZimErrors, WithoutAHandlerTheErrorEndsTheProcess) {
  // EXPECT_EXIT runs the statement in a child process, so the exit with code 3 does not end the
  // test run.
  EXPECT_EXIT(ZIMError(20149, "file.cpp", 12), ::testing::ExitedWithCode(3), "");
}

TEST(ZimOutput, PrintfGoesToTheOutputSet) {
  // Static so that the lambda below can reach it without a capture; a lambda with captures does
  // not convert to a plain function pointer. It is cleared at the start because a static keeps its
  // text if the test is repeated in one process.
  static std::string captured;
  captured.clear();
  ZIMOUTPUT old = zimSetOutput([](PCSZ t) { captured += t; });
  int n = zimPrintf("\"%s\": %d:\tIn %s:%s \n", "x.cpp", 7, "C", "label");
  // Puts the earlier output back before the checks, so later output no longer lands in the
  // captured string.
  zimSetOutput(old);
  EXPECT_EQ(captured, "\"x.cpp\": 7:\tIn C:label \n");
  // The return value counts the characters written, 24 for this line with the tab and the newline
  // included.
  EXPECT_EQ(n, static_cast<int>(captured.size()));
}

// The shell's classes build outside the shell too (class libraries build their classes
// from them), with version 1.2 and their parents and metaclasses in place.
TEST(DkClasses, BuildWithTheirParentsAndVersion) {
  // The classes are version 1.2, so 1.3 asks for too high a minor number and 2.0 for another major
  // number.
  EXPECT_EQ(zimErrorOf([] { DKProgramNewClass(1, 3); }), ZIMERR_BADVERSION);
  EXPECT_EQ(zimErrorOf([] { DKShadowNewClass(2, 0); }), ZIMERR_BADVERSION);
  ZIMClass *prog = DKProgramNewClass(1, 2);
  ASSERT_NE(prog, nullptr);
  EXPECT_EQ(DKProgramNewClass(0, 0), prog) << "built once";
  DKFolderNewClass(1, 2);
  DKNetworkNewClass(1, 2);
  DKShadowNewClass(1, 2);
  struct Case {
    const char *cls, *parent;
  } cases[] = {{"DKObject", "ZIMObject"},    {"DKAbstract", "DKObject"}, {"DKFileSystem", "DKObject"},
               {"DKFolder", "DKFileSystem"}, {"DKNetwork", "DKFolder"},  {"DKProgram", "DKAbstract"},
               {"DKShadow", "DKAbstract"},   {"M_DKObject", "ZIMClass"}, {"M_DKProgram", "M_DKObject"}};
  // Ancestors such as DKObject, DKAbstract and DKFileSystem are not built by name above. Finding
  // them here shows that building a descendant builds and registers its ancestors too.
  for (const auto &c : cases) {
    ZIMClass *cls = zimFindClass(c.cls, 1, 2);
    ASSERT_NE(cls, nullptr) << c.cls;
    EXPECT_STREQ(zimClassName(zimClassParent(cls)), c.parent) << c.cls;
  }
  EXPECT_EQ(zimClassMetaclass(prog), zimFindClass("M_DKProgram", 1, 2));
  // DKShadow's metaclass is that of DKObject itself, whereas DKProgram has M_DKProgram.
  EXPECT_EQ(zimClassMetaclass(zimFindClass("DKShadow", 1, 2)), zimFindClass("M_DKObject", 1, 2));
  EXPECT_STREQ(_dkclsQueryTitle(prog), "Program");
  // The association filter is found by name, as class libraries look for it.
  ZIMObject *p = zimNew(prog);
  EXPECT_NE(zimResolveByName(p, "dkQueryAssociationFilter"), nullptr);
  zimRelease(p);
}

// A class as a table: built once, its ancestors built and found by name first, the
// tokens it overrides read once they exist, and each way a table can fail.
struct TableCD {
  ZIMClass *classObject;
  // Filled just for TableClass. The other two variables share this type, but their definitions
  // list no new methods.
  zimMToken bark;
} TableClassData, LostClassData, NoMetaClassData;
ZIMCClassData TableCClassData;
struct {
  ZIMClass *classObject;
} M_TableClassData;

PCSZ tableBark(ZIMObject *) { return "table"; }
PCSZ tableKind(ZIMClass *) { return "a table"; }

// The definitions are static, so the captureless lambdas can name them. The refused versions have
// to be tried before the successful call, because the check for a null classObject would mean
// nothing once the class exists.
TEST(ZimDefineClass, BuildsFromATableOnce) {
  static const ZIMNEWMETHOD methods[] = {{"bark", reinterpret_cast<ZIMPROC>(&tableBark)}};
  // The override names the token's place: DKObjectClassData is empty until DKObject is built.
  static const ZIMOVERRIDESPEC overrides[] = {
      {&M_DKObjectClassData.dkclsQueryTitle, reinterpret_cast<ZIMPROC>(&tableKind)}};
  static const ZIMCLASSSPEC meta = {.name = "M_TableClass",
                                    .major = 1,
                                    .minor = 0,
                                    .parent = M_DKObjectNewClass,
                                    .parentName = "M_DKObject",
                                    .parentMajor = 1,
                                    .parentMinor = 2,
                                    .cOverride = 1,
                                    .overrides = overrides,
                                    .classData = &M_TableClassData};
  // The metaclass is given as a function that defines it on demand from its own table, so no
  // separate call is needed beforehand to build M_TableClass.
  static const ZIMCLASSSPEC tableClass = {.name = "TableClass",
                                          .major = 1,
                                          .minor = 3,
                                          .parent = DKAbstractNewClass,
                                          .parentName = "DKAbstract",
                                          .parentMajor = 1,
                                          .parentMinor = 2,
                                          .metaclass = [](ULONG, ULONG) { return zimDefineClass(&meta, 1, 0); },
                                          .metaclassName = "M_TableClass",
                                          .metaMajor = 1,
                                          .metaMinor = 0,
                                          .cNew = 1,
                                          .newMethods = methods,
                                          .classData = &TableClassData,
                                          .cclassData = &TableCClassData};
  EXPECT_EQ(zimErrorOf([] { zimDefineClass(&tableClass, 1, 4); }), ZIMERR_BADVERSION);
  EXPECT_EQ(zimErrorOf([] { zimDefineClass(&tableClass, 2, 0); }), ZIMERR_BADVERSION);
  EXPECT_EQ(TableClassData.classObject, nullptr) << "a refused version builds nothing";
  ZIMClass *cls = zimDefineClass(&tableClass, 1, 3);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(zimDefineClass(&tableClass, 0, 0), cls) << "built once";
  EXPECT_EQ(zimFindClass("TableClass", 1, 3), cls);
  EXPECT_STREQ(zimClassName(zimClassParent(cls)), "DKAbstract");
  EXPECT_NE(TableCClassData.parentMtab, nullptr);
  // The title method is called on the class object, so it resolves through M_TableClass and
  // reaches tableKind.
  EXPECT_STREQ(_dkclsQueryTitle(cls), "a table");
  ZIMObject *o = zimNew(cls);
  EXPECT_STREQ(reinterpret_cast<PCSZ (*)(ZIMObject *)>(zimResolve(o, TableClassData.bark))(o), "table");
  zimRelease(o);
}

TEST(ZimDefineClass, AncestorsThatCannotBeFoundAreErrors) {
  // Gives a parent name but no function to build the parent, and no class of that name is
  // registered, so the definition ends in ZIMERR_NOPARENT.
  static const ZIMCLASSSPEC lost = {
      .name = "LostClass", .major = 1, .minor = 0, .parentName = "NoSuchClass", .classData = &LostClassData};
  // The parent can be built here, so the failure comes from the metaclass, which is named but has
  // neither a function nor a registered class.
  static const ZIMCLASSSPEC noMeta = {.name = "NoMetaClass",
                                      .major = 1,
                                      .minor = 0,
                                      .parent = DKObjectNewClass,
                                      .parentName = "DKObject",
                                      .parentMajor = 1,
                                      .parentMinor = 2,
                                      .metaclassName = "M_NoSuchClass",
                                      .classData = &NoMetaClassData};
  EXPECT_EQ(zimErrorOf([] { zimDefineClass(&lost, 1, 0); }), ZIMERR_NOPARENT);
  EXPECT_EQ(zimErrorOf([] { zimDefineClass(&noMeta, 1, 0); }), ZIMERR_NOMETACLASS);
  EXPECT_EQ(zimErrorOf([] { zimDefineClass(nullptr, 1, 0); }), ZIMERR_BADDEF);
  // A failed definition must leave classObject null, since a set field stands for a class that has
  // been built.
  EXPECT_EQ(LostClassData.classObject, nullptr);
  EXPECT_EQ(NoMetaClassData.classObject, nullptr);
}

}  // namespace
