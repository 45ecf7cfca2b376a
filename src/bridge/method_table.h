// The method bridge: every bound method is addressed by a 32-bit id, the FNV-1a hash of
// "main.App." + its name. A call carries the JSON array of arguments in parameter order
// and answers either the JSON result or the error's message text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/error.h"
#include "util/hash.h"
#include "util/json_out.h"

namespace quivlet::bridge {

constexpr uint32_t method_id(std::string_view name) {
  // fnv1a over "main.App." + name, without building the string.
  uint32_t h = util::fnv1a32("main.App.");
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

// True when the JSON text opens more than `limit` arrays or objects inside each other
// (brackets inside strings do not count). Works on any text, valid JSON or not.
bool json_nesting_exceeds(std::string_view text, size_t limit);

using MethodHandler = std::function<Result<json>(const json& args)>;
// A handler whose result can be large: on success it has written the result's JSON text to
// `out` (straight into the answer), on failure it has written nothing.
using StreamHandler = std::function<Result<void>(const json& args, util::JsonOut& out)>;

class MethodTable {
 public:
  // Registers a handler; a second method with the same id is a programming error and throws.
  // `arity` is the handler's fixed argument count when it has one (bind() always passes it).
  void add(std::string_view name, MethodHandler handler, std::optional<size_t> arity = std::nullopt);
  void add_streamed(std::string_view name, StreamHandler handler,
                    std::optional<size_t> arity = std::nullopt);

  // Runs the method with the given argument array. Unknown ids, non-array arguments and
  // escaped exceptions come back as error texts; nothing throws. A streamed result is
  // parsed back into a value.
  Result<json> call(uint32_t id, const json& args) const;

  // Deepest nesting of arrays and objects a call may carry; deeper bodies are refused
  // before they are parsed (each level costs stack in the JSON code).
  static constexpr size_t kMaxNesting = 512;

  // The wire form of one call: {"id":…, "args":[…]} → {"result":…} or {"error":"…"}.
  std::string call_wire(std::string_view body) const;

  const std::string* name_of(uint32_t id) const;
  // Every name, in registration order.
  std::vector<std::string> names() const;

  struct Listing {
    std::string name;
    std::optional<size_t> arity;
  };
  // Every method with its argument count, in registration order (the order of methods.cpp).
  std::vector<Listing> listing() const;

 private:
  struct Entry {
    std::string name;
    MethodHandler handler;  // one of the two is set
    StreamHandler streamed;
    std::optional<size_t> arity;
  };
  void insert(std::string_view name, Entry entry);
  // call() without parsing a streamed result back: appends it to `out` instead.
  Result<json> run(uint32_t id, const json& args, util::JsonOut* out) const;
  std::unordered_map<uint32_t, Entry> methods_;
  std::vector<uint32_t> order_;  // ids in registration order
};

}  // namespace quivlet::bridge
