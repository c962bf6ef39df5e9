// The desktop shell's engine, inside the shell process: the object store, the classes'
// work, programs, the request dispatch and the log. Everything here runs on the shell
// thread (the thread with the shell's message queue), except where marked.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tarvex/dkclass.h"
#include "tarvex/vw.h"
#include "tarvex/vwobj.h"
#include "tarvex/zim.h"
#include "wire.hpp"

namespace tvx::shell {

using wire::Fields;

// Window messages of the shell's object window.
constexpr ULONG WM_SHELL_REQUEST = WM_USER + 0x300;   // mp1 const Fields *request, mp2 Fields *reply
constexpr ULONG WM_SHELL_APPENDED = WM_USER + 0x301;  // mp1 HAPP, mp2 exit code | (how << 16)

struct Property {
  std::string key;  // upper case
  std::string value;
};

// What the object store keeps of an object.
struct StoredObject {
  HOBJECT handle = 0;
  std::string cls;
  std::string title;
  std::string id;        // "<...>" or empty
  HOBJECT location = 0;  // abstract objects: their folder
  std::string path;      // file objects: "X:\..." (stored case)
  std::vector<Property> props;
};

struct Record : StoredObject {
  // Run-time state.
  ZIMObject *inst = nullptr;
  int locks = 0;
  int pins = 0;
  bool destroyed = false;
  PUSEITEM useList = nullptr;
  std::set<void *> mem;           // dkAllocMem blocks
  std::vector<HOBJECT> contents;  // after dkPopulate
  bool populated = false;

  bool fileObject() const { return !path.empty(); }
  const std::string *prop(const std::string &key) const;
  void setProp(const std::string &key, const std::string &value);
  void dropProp(const std::string &key);
};

struct App {
  HAPP happ = 0;
  pid_t pid = 0;
  HOBJECT object = 0;
  PUSEITEM item = nullptr;
  bool ending = false;  // terminate asked
};

class Engine {
 public:
  // The engine of this process, or nullptr outside the shell process.
  static Engine *active();

  explicit Engine(HWND hwnd);
  void start();  // loads the store and makes the desktop and the hidden folder
  void stop();   // ends the programs, waits for them, saves

  // Requests (from the socket or from the process itself).
  Fields handle(const Fields &req);

  // Object store.
  Record *byHandle(HOBJECT h);
  Record *byId(const std::string &id);
  Record *byPath(const std::string &path, bool make = true);
  Record *byLocation(const std::string &location);  // object id or path
  ZIMObject *awake(Record *r);                      // the object's instance, made on demand
  Record *recordOf(const DKObject *obj);
  Record *folderOf(Record *r);
  bool isFolder(Record *r);
  ZIMClass *ensureClass(const std::string &name);
  void markDirty() { dirty_ = true; }
  // Writes the store (our file replaced as a whole: a crash leaves the old or the new one);
  // false when it cannot be written, the file then as before.
  bool save();

  // Locks and pins keep an object's memory while it is in use.
  void lock(Record *r) { ++r->locks; }
  bool unlock(Record *r);
  void pin(Record *r) { ++r->pins; }
  void unpin(Record *r);

  // Object operations.
  HOBJECT create(const std::string &cls, const std::string &title, const std::string &setup,
                 const std::string &location, ULONG flags);
  bool destroy(HOBJECT h);
  bool setData(HOBJECT h, const std::string &setup);
  ULONG open(HOBJECT h, ULONG view);
  // The base class's work of dkFree: forgets the record (after its class removed what it had).
  void forget(Record *r);
  bool populate(Record *folder, bool foldersOnly);
  // Destroys the shadows of an object that has just gone.
  void destroyShadowsOf(const Record *gone);

  // Programs.
  HAPP startProgram(Record *r, PUSEITEM item);
  bool terminateApp(HAPP happ);
  void programEnded(HAPP happ, ULONG code);  // shell thread, from WM_SHELL_APPENDED
  size_t runningApps();

  // Log (any thread).
  void log(const std::string &line);
  std::string logText();

  std::string desktopPath, nowherePath;

 private:
  void load();
  // What the store on disk holds becomes what a change that cannot be stored goes back to.
  void commit();
  // Puts the objects back as the store on disk has them: a change that could not be
  // stored is undone, in memory and (for folders it made) on disk.
  void rollback();
  // Takes a record out of the objects (into the graveyard while its memory is in use).
  void unlinkRecord(Record *r);
  void releaseIfDone(Record *r);
  std::string uniqueDirName(const std::string &parentPath, const std::string &title);

  HWND hwnd_;
  std::map<HOBJECT, std::unique_ptr<Record>> records_;
  // Destroyed, memory still in use; a handle may be there twice when an undone destroy
  // brought its object back and it was destroyed again.
  std::multimap<HOBJECT, std::unique_ptr<Record>> graveyard_;
  std::map<std::string, std::string> registered_;  // class -> module
  std::map<std::string, HMODULE> modules_;
  std::map<std::string, bool> classResult_;  // class -> templates offered
  HOBJECT nextHandle_ = 0x00020001;
  HAPP nextApp_ = 0x00A00001;
  bool dirty_ = false;
  std::map<HOBJECT, StoredObject> committed_;            // the objects as the store on disk has them
  std::map<std::string, std::string> committedClasses_;  // its registered classes
  std::set<HOBJECT> madeDirs_;                           // folders made since, with their directories

  std::mutex appMu_;
  std::condition_variable appCv_;
  std::map<HAPP, App> apps_;
  size_t waiters_ = 0;

  std::mutex logMu_;
  std::string log_;

  friend Fields dispatch(Engine &, const Fields &);
};

// Built-in classes (classes.cpp): builds them all.
void buildClasses();
// Whether a class name is one of the shell's own.
bool builtinClass(const std::string &name);

// The engine's request dispatch from any thread of the shell process (the shell thread
// runs it directly; others send it to the shell window).
Fields localCall(const Fields &req);

// The shell process's body (tvxshell).
int runShell();
// Makes the shell end once the request that runs now is done (any thread).
void requestQuit();

std::string upperAscii(std::string s);
bool equalsNoCase(const std::string &a, const std::string &b);

}  // namespace tvx::shell
