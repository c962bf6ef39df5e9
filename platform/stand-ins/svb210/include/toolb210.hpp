// GUI class library stand-in, tool classes (toolb210): texts, points, sizes, rectangles and
// handler links. Coordinates of the class library are pixels with the origin at the top
// left of the area they lie in (a window's client area, or the screen) and y growing
// downwards.
#pragma once

#include <functional>
#include <string>

#include "tvxdefs.h"

// A text (bytes, NUL-free).
class String {
 public:
  String() = default;
  String(const char *text) : s_(text ? text : "") {}  // NOLINT: texts convert freely
  String(const std::string &text) : s_(text) {}       // NOLINT
  String(const char *text, size_t length) : s_(text ? std::string(text, length) : std::string()) {}
  explicit String(const class ResId &id);  // a string resource (empty when missing)

  const char *GetStr() const { return s_.c_str(); }
  operator const char *() const { return s_.c_str(); }  // NOLINT
  const std::string &str() const { return s_; }
  size_t Len() const { return s_.size(); }
  bool IsEmpty() const { return s_.empty(); }

  String &operator+=(const String &o) {
    s_ += o.s_;
    return *this;
  }
  friend String operator+(const String &a, const String &b) { return String(a.s_ + b.s_); }
  friend String operator+(const String &a, const char *b) { return String(a.s_ + (b ? b : "")); }
  friend String operator+(const char *a, const String &b) { return String((a ? a : "") + b.s_); }
  friend bool operator==(const String &a, const String &b) { return a.s_ == b.s_; }

 private:
  std::string s_;
};

class Point {
 public:
  Point() = default;
  Point(LONG x, LONG y) : x_(x), y_(y) {}
  LONG X() const { return x_; }
  LONG Y() const { return y_; }
  friend bool operator==(const Point &a, const Point &b) { return a.x_ == b.x_ && a.y_ == b.y_; }

 private:
  LONG x_ = 0, y_ = 0;
};

class Size {
 public:
  Size() = default;
  Size(LONG width, LONG height) : w_(width), h_(height) {}
  LONG Width() const { return w_; }
  LONG Height() const { return h_; }
  friend bool operator==(const Size &a, const Size &b) { return a.w_ == b.w_ && a.h_ == b.h_; }

 private:
  LONG w_ = 0, h_ = 0;
};

// A rectangle: its top left corner and its size (right and bottom are exclusive).
class Rectangle {
 public:
  Rectangle() = default;
  Rectangle(const Point &topLeft, const Size &size) : p_(topLeft), s_(size) {}
  LONG Left() const { return p_.X(); }
  LONG Top() const { return p_.Y(); }
  LONG Right() const { return p_.X() + s_.Width(); }
  LONG Bottom() const { return p_.Y() + s_.Height(); }
  Point TopLeft() const { return p_; }
  Size GetSize() const { return s_; }
  bool IsInside(const Point &p) const {
    return p.X() >= Left() && p.X() < Right() && p.Y() >= Top() && p.Y() < Bottom();
  }
  friend bool operator==(const Rectangle &a, const Rectangle &b) { return a.p_ == b.p_ && a.s_ == b.s_; }

 private:
  Point p_;
  Size s_;
};

// A handler: called with the object that raised the event (a button, a timer).
class Link {
 public:
  Link() = default;
  explicit Link(std::function<long(void *)> fn) : fn_(std::move(fn)) {}
  template <typename Object, typename Arg>
  Link(Object *object, long (Object::*member)(Arg *))
      : fn_([object, member](void *arg) { return (object->*member)(static_cast<Arg *>(arg)); }) {}
  long Call(void *arg) const { return fn_ ? fn_(arg) : 0; }
  bool IsSet() const { return static_cast<bool>(fn_); }

 private:
  std::function<long(void *)> fn_;
};
