// Programs the shell starts for program objects: starting, ending and their ends.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell.hpp"
#include "tarvex/txfile.h"
#include "tarvex/txmodule.h"
#include "tarvex/txproc.h"
#include "tvxcore.hpp"
#include "tvxsetup.hpp"

#include "engine_impl.hpp"

namespace tvx::shell {

// Starts programs for program objects and follows them to their end. startProgram enters the child
// in apps_ and leaves a detached thread waiting for it; that thread posts WM_SHELL_APPENDED, and
// programEnded then drops the entry and the object's use-list item on the shell thread.
// terminateApp asks one program to end and kills it after three seconds if needed, while stop does
// so for all of them at shutdown. appMu_ guards apps_ and waiters_, and appCv_ wakes the threads
// that wait for either to change.
HAPP Engine::startProgram(Record *r, PUSEITEM item) {
  const std::string *exe = r->prop("EXENAME");
  if (!exe || exe->empty()) {
    log("start " + hex(r->handle) + ": no EXENAME");
    return 0;
  }
  std::vector<std::string> args{*exe};
  if (const std::string *p = r->prop("PARAMETERS"))
    for (auto &w : splitWords(*p)) args.push_back(w);
  // argv points into the strings of args, so args must not change until the program has been
  // started.
  std::vector<const char *> argv;
  for (auto &a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  // The program starts in STARTUPDIR: the shell moves there for the start and back.
  ULONG oldDisk = 0, map = 0;
  char oldDir[CCHMAXPATH] = "";
  ULONG cb = sizeof oldDir;
  TxQueryCurrentDisk(&oldDisk, &map);
  TxQueryCurrentDir(0, oldDir, &cb);
  const std::string *dir = r->prop("STARTUPDIR");
  if (dir && !dir->empty()) {
    tvx::Resolved res;
    if (tvx::resolveExisting(dir->c_str(), res) != NO_ERROR || !isDirectory(res.tvxPath)) {
      log("start " + hex(r->handle) + ": no directory " + *dir);
      return 0;
    }
    // Drives count from 1: 'A' gives 1, 'D' gives 4.
    TxSetDefaultDisk(static_cast<ULONG>(res.drive - 'A' + 1));
    TxSetCurrentDir(res.tvxPath.c_str());
  }
  RESULTCODES rc{};
  char fail[CCHMAXPATH] = "";
  APIRET err = TxExecPgm(fail, sizeof fail, EXEC_ASYNCRESULT, argv.data(), nullptr, &rc, exe->c_str());
  // Moved back before err is looked at, so a failed start also restores the shell's directory.
  // With oldDisk 3 and oldDir "WORK" the path is "C:\WORK".
  if (dir && !dir->empty()) {
    TxSetDefaultDisk(oldDisk);
    std::string back = std::string(1, static_cast<char>('A' + oldDisk - 1)) + ":\\" + oldDir;
    TxSetCurrentDir(back.c_str());
  }
  if (err != NO_ERROR) {
    log("start " + hex(r->handle) + ": " + *exe + " cannot be started (" + std::to_string(err) + ")");
    return 0;
  }
  // For an asynchronous start codeTerminate carries the process id, not a way of ending.
  pid_t pid = static_cast<pid_t>(rc.codeTerminate);
  HAPP happ;
  {
    // The entry and the waiter count exist before the thread starts, so even a program that ends
    // at once is found by programEnded and counted by stop.
    std::lock_guard<std::mutex> g(appMu_);
    happ = nextApp_++;
    apps_[happ] = App{happ, pid, r->handle, item, false};
    ++waiters_;
  }
  HWND hwnd = hwnd_;
  std::thread([this, happ, pid, hwnd] {
    RESULTCODES res{};
    PID ended = 0;
    ULONG code = 0xFFFF;
    // Packs result and way of ending: result 1 with codeTerminate 2 gives 0x00020001. A failed
    // wait leaves 0xFFFF.
    if (TxWaitChild(DCWA_PROCESS, DCWW_WAIT, &res, &ended, static_cast<PID>(pid)) == NO_ERROR)
      code = (res.codeResult & 0xFFFF) | (res.codeTerminate << 16);
    {
      std::lock_guard<std::mutex> g(appMu_);
      auto it = apps_.find(happ);
      if (it != apps_.end()) it->second.pid = 0;  // reaped: never signal this pid again
    }
    VwPostMsg(hwnd, WM_SHELL_APPENDED, MPFROMLONG(happ), MPFROMLONG(code));
    std::lock_guard<std::mutex> g(appMu_);
    // Counted down only after the message is posted. The notify also wakes terminateApp's thread,
    // which waits for pid to become 0.
    --waiters_;
    appCv_.notify_all();
  }).detach();
  log("start " + hex(r->handle) + " app " + hex(happ) + " pid " + std::to_string(pid) + " " + *exe);
  return happ;
}

// True means the request was sent, not that the program has ended.
bool Engine::terminateApp(HAPP happ) {
  pid_t pid = 0;
  {
    std::lock_guard<std::mutex> g(appMu_);
    auto it = apps_.find(happ);
    if (happ != 0 && it != apps_.end() && it->second.pid > 0) {
      pid = it->second.pid;
      it->second.ending = true;
    }
  }
  if (!pid) {
    log("terminate app " + hex(happ) + ": not running");
    return false;
  }
  log("terminate app " + hex(happ) + " pid " + std::to_string(pid));
  TxKillProcess(0, static_cast<PID>(pid));
  // A program that does not end on the request is killed a little later.
  std::thread([this, happ] {
    std::unique_lock<std::mutex> g(appMu_);
    bool ended = appCv_.wait_for(g, std::chrono::seconds(3), [&] {
      auto it = apps_.find(happ);
      return it == apps_.end() || it->second.pid == 0;
    });
    if (!ended) {
      auto it = apps_.find(happ);
      if (it != apps_.end() && it->second.pid > 0) ::kill(it->second.pid, SIGKILL);
    }
  }).detach();
  return true;
}

void Engine::programEnded(HAPP happ, ULONG code) {
  App app;
  {
    std::lock_guard<std::mutex> g(appMu_);
    auto it = apps_.find(happ);
    if (it == apps_.end()) return;
    // Copied out so that appMu_ is not held while class code runs below.
    app = it->second;
    apps_.erase(it);
    appCv_.notify_all();
  }
  log("end app " + hex(happ) + " code " + std::to_string(code & 0xFFFF) +
      ((code >> 16) ? " how " + std::to_string(code >> 16) : ""));
  Record *r = app.object ? byHandle(app.object) : nullptr;
  if (!r || !app.item) return;
  // The item may have left the use list already, so its pointer is only compared until it is found
  // there.
  bool inList = false;
  for (PUSEITEM p = r->useList; p; p = p->pNext) inList |= p == app.item;
  if (!inList) return;
  ZIMObject *obj = awake(r);
  if (!obj) return;
  pin(r);
  guarded(*this, "dkDeleteFromObjUseList", [&] { _dkDeleteFromObjUseList(obj, app.item); });
  bool still = false;
  for (PUSEITEM p = r->useList; p; p = p->pNext) still |= p == app.item;
  // Freed only if the class really unlinked the item and mem still held it, which prevents a
  // second free.
  if (!still && r->mem.erase(app.item)) std::free(app.item);
  unpin(r);
}

// An ended program still counts until programEnded has handled its message.
size_t Engine::runningApps() {
  std::lock_guard<std::mutex> g(appMu_);
  return apps_.size();
}

void Engine::stop() {
  std::vector<pid_t> pids;
  {
    std::lock_guard<std::mutex> g(appMu_);
    for (auto &kv : apps_)
      if (kv.second.pid > 0) pids.push_back(kv.second.pid);
  }
  for (pid_t p : pids) TxKillProcess(0, static_cast<PID>(p));
  // The message loop is over by now, so programEnded no longer empties apps_; waiters_ shows when
  // the children are reaped. The wait is bounded: 3 seconds after the request, 5 more after
  // SIGKILL.
  std::unique_lock<std::mutex> g(appMu_);
  if (!appCv_.wait_for(g, std::chrono::seconds(3), [&] { return waiters_ == 0; })) {
    for (auto &kv : apps_)
      if (kv.second.pid > 0) ::kill(kv.second.pid, SIGKILL);
    appCv_.wait_for(g, std::chrono::seconds(5), [&] { return waiters_ == 0; });
  }
  g.unlock();
  save();
  log("shell stopped");
}

}  // namespace tvx::shell
