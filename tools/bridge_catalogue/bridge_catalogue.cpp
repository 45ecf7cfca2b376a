// Writes the bridge's two lists for the interface's tests:
//   bridge-methods.json  {"methods":[{"name":"Greet","args":1}, …]}  in methods.cpp order
//   bridge-events.json   {"events":["addon:load-progress", "a2s:result:", …]}  catalogue order;
//                        an entry ending in ':' is a prefix that an id completes
// Usage: quivlet-bridge-catalogue <methods.json> <events.json>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/events_catalogue.h"

namespace {

using nlohmann::json;

bool write(const std::filesystem::path& path, const json& doc) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << doc.dump(2) << '\n';
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <methods.json> <events.json>\n", argv[0]);
    return 2;
  }
  quivlet::app::App app;  // constructing it fills the method table, nothing else
  json methods = json::array();
  for (const quivlet::bridge::MethodTable::Listing& m : app.methods.listing()) {
    if (!m.arity) {
      std::fprintf(stderr, "method %s has no fixed argument count\n", m.name.c_str());
      return 1;
    }
    methods.push_back(json{{"name", m.name}, {"args", *m.arity}});
  }
  json events = json::array();
  for (std::string_view name : quivlet::app::events::kCatalogue) events.push_back(std::string(name));

  if (!write(argv[1], json{{"methods", methods}})) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  if (!write(argv[2], json{{"events", events}})) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
