// A compact text form of a parsed tree for table-driven tests:
//   key=value   a key with a value (quoted values in the dump are not marked)
//   key{...}    a block, children separated by ';'
//   key         a bare key
#pragma once

#include <string>

#include "gamefiles/keyvalues/keyvalues.h"

namespace quivlet::kvtest {

inline std::string dump(const keyvalues::kvNode& n) {
  std::string s = n.Key;
  if (n.HasValue) {
    s += "=" + n.Value;
  } else if (n.IsBlock) {
    s += "{";
    for (size_t i = 0; i < n.Children.size(); ++i) {
      if (i) s += ";";
      s += dump(n.Children[i]);
    }
    s += "}";
  }
  return s;
}

// The root's children only (the root itself has an empty key and is always a block).
inline std::string dumpTop(const keyvalues::kvNode& root) {
  std::string s;
  for (size_t i = 0; i < root.Children.size(); ++i) {
    if (i) s += ";";
    s += dump(root.Children[i]);
  }
  return s;
}

template <typename F>
void forEachNode(const keyvalues::kvNode& n, F&& f) {
  f(n);
  for (const keyvalues::kvNode& c : n.Children) forEachNode(c, f);
}

}  // namespace quivlet::kvtest
