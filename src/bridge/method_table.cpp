#include "bridge/method_table.h"

#include <stdexcept>

#include <fmt/format.h>

namespace quivlet {

void MethodTable::add(std::string_view name, MethodHandler handler, std::optional<size_t> arity) {
  uint32_t id = method_id(name);
  auto [it, inserted] = methods_.emplace(id, Entry{std::string(name), std::move(handler), arity});
  if (!inserted) throw std::logic_error(fmt::format("method id collision: {} and {}", it->second.name, name));
  order_.push_back(id);
}

Result<json> MethodTable::call(uint32_t id, const json& args) const {
  auto it = methods_.find(id);
  if (it == methods_.end()) return fail(fmt::format("unknown method id {}", id));
  if (!args.is_array()) return fail(fmt::format("{}: arguments must be a JSON array", it->second.name));
  try {
    return it->second.handler(args);
  } catch (const std::exception& e) {
    return fail(fmt::format("{}: {}", it->second.name, e.what()));
  } catch (...) {
    return fail(fmt::format("{}: unexpected failure", it->second.name));
  }
}

bool json_nesting_exceeds(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string MethodTable::call_wire(std::string_view body) const {
  auto run = [&]() -> Result<json> {
    if (json_nesting_exceeds(body, kMaxNesting))
      return fail(fmt::format("malformed bridge request: nested deeper than {} levels", kMaxNesting));
    json request = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (request.is_discarded() || !request.is_object())
      return fail("malformed bridge request: body must be a JSON object");
    if (!request.contains("id") || !request["id"].is_number_unsigned() ||
        request["id"].get<uint64_t>() > UINT32_MAX)
      return fail("malformed bridge request: \"id\" must be a 32-bit method id");
    json args = request.contains("args") ? request["args"] : json::array();
    if (args.is_null()) args = json::array();
    return call(request["id"].get<uint32_t>(), args);
  };
  Result<json> result = run();
  json answer = json::object();
  if (result) answer["result"] = std::move(*result);
  else answer["error"] = result.error().message;
  return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

const std::string* MethodTable::name_of(uint32_t id) const {
  auto it = methods_.find(id);
  return it == methods_.end() ? nullptr : &it->second.name;
}

std::vector<std::string> MethodTable::names() const {
  std::vector<std::string> out;
  out.reserve(order_.size());
  for (uint32_t id : order_) out.push_back(methods_.at(id).name);
  return out;
}

std::vector<MethodTable::Listing> MethodTable::listing() const {
  std::vector<Listing> out;
  out.reserve(order_.size());
  for (uint32_t id : order_) {
    const Entry& e = methods_.at(id);
    out.push_back({e.name, e.arity});
  }
  return out;
}

}  // namespace quivlet
