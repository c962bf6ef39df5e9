// Shared test helpers: a fresh emulated machine per test, servers files written with CR LF,
// and records that free themselves.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "netmap2.h"
#include "tvxtest.hpp"

namespace topotest {

// Text with "\n" turned into CR LF, as the platform's text mode writes it.
std::string crlf(const std::string &text);
// Text with CR LF turned back into "\n".
std::string lf(const std::string &text);

struct ServerDeleter {
  void operator()(SERVENTRY *s) const { FreeServer(s); }
};
struct SetDeleter {
  void operator()(SERVSETENTRY *s) const { FreeServSet(s); }
};
struct CtlDeleter {
  void operator()(CTLENTRY *c) const { FreeCtlInfo(c); }
};
using ServerPtr = std::unique_ptr<SERVENTRY, ServerDeleter>;
using SetPtr = std::unique_ptr<SERVSETENTRY, SetDeleter>;
using CtlPtr = std::unique_ptr<CTLENTRY, CtlDeleter>;

ServerPtr newServer();
SetPtr newSet();
CtlPtr newCtl();

// Fills a text field of a record made by the library (bounded by the field's width).
void put(char *field, size_t width, const std::string &text);

// The extra tags of a record as "NAME=value" items joined by "|".
std::string extras(const SERVENTRY *s);
std::string extras(const SERVSETENTRY *s);

// Sets a file's modification time on the platform (local date and time).
void setFileTime(const char *path, int year, int month, int day, int hour, int minute);

// A small servers file used by several tests: three servers, two sets, a control entry.
extern const char *const kSmallFile;

class TopologyTest : public ::testing::Test {
 protected:
  tvxtest::EmulatedRoot root;
  // Writes a servers file with CR LF line ends.
  void writeFile(const std::string &path, const std::string &text) { root.write(path, crlf(text)); }
};

}  // namespace topotest
