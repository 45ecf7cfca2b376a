/*
 * Keeps the bound methods keyed by id and runs calls in two forms: call returns a json value,
 * while call_wire takes a request body and returns the answer text. Both go through run, which
 * finds the entry, checks that the arguments are an array and turns exceptions into error results.
 * Streamed handlers write their JSON straight into call_wire's answer buffer, and run cuts that
 * buffer back when the handler throws.
 */
#include "bridge/method_table.h"

#include <stdexcept>

#include <fmt/format.h>

namespace quivlet::bridge {

void MethodTable::insert(std::string_view name, Entry entry) {
  uint32_t id = method_id(name);
  auto [it, inserted] = methods_.emplace(id, std::move(entry));
  // The emplace fails before order_ grows, so order_ and methods_ always hold the same ids, and
  // names() and listing() can use at().
  if (!inserted) throw std::logic_error(fmt::format("method id collision: {} and {}", it->second.name, name));
  order_.push_back(id);
}

void MethodTable::add(std::string_view name, MethodHandler handler, std::optional<size_t> arity) {
  insert(name, Entry{std::string(name), std::move(handler), nullptr, arity});
}

void MethodTable::add_streamed(std::string_view name, StreamHandler handler,
                               std::optional<size_t> arity) {
  insert(name, Entry{std::string(name), nullptr, std::move(handler), arity});
}

// With `out`, a streamed result is appended there and the value returned is null; a
// failure leaves `out` as it was.
Result<json> MethodTable::run(uint32_t id, const json& args, util::JsonOut* out) const {
  auto it = methods_.find(id);
  if (it == methods_.end()) return fail(fmt::format("unknown method id {}", id));
  const Entry& e = it->second;
  if (!args.is_array()) return fail(fmt::format("{}: arguments must be a JSON array", e.name));
  // Remembers the answer's length so that a throwing streamed handler's partial output can be cut
  // off in the catch blocks.
  size_t mark = out ? out->text().size() : 0;
  try {
    // A plain handler's value is returned even when out is given; call_wire then dumps it after
    // its prefix.
    if (e.handler) return e.handler(args);
    if (out) {
      Result<void> r = e.streamed(args, *out);
      if (!r) return std::unexpected(r.error());
      return json(nullptr);
    }
    std::string text;
    util::JsonOut local(text);
    Result<void> r = e.streamed(args, local);
    if (!r) return std::unexpected(r.error());
    // Without out, the streamed text is parsed back; a parse exception lands in the catch below
    // like any handler's.
    return json::parse(text);
  } catch (const std::exception& ex) {
    if (out) out->text().resize(mark);
    return fail(fmt::format("{}: {}", e.name, ex.what()));
  } catch (...) {
    if (out) out->text().resize(mark);
    return fail(fmt::format("{}: unexpected failure", e.name));
  }
}

Result<json> MethodTable::call(uint32_t id, const json& args) const { return run(id, args, nullptr); }

bool json_nesting_exceeds(std::string_view text, size_t limit) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // A backslash skips the next character, so an escaped quote does not end the string.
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
  // A streamed result is written straight after this prefix; any other value is dumped
  // there once it is known. Both give the bytes answer.dump() gives.
  static constexpr std::string_view kPrefix = "{\"result\":";
  std::string text(kPrefix);
  util::JsonOut out(text);
  bool streamed = false;
  auto dispatch = [&]() -> Result<json> {
    // Depth is checked on the raw text before json::parse, which would otherwise go one level
    // deeper per bracket.
    if (json_nesting_exceeds(body, kMaxNesting))
      return fail(fmt::format("malformed bridge request: nested deeper than {} levels", kMaxNesting));
    json request = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (request.is_discarded() || !request.is_object())
      return fail("malformed bridge request: body must be a JSON object");
    // Negative or fractional ids are not unsigned and are refused, as is anything above
    // UINT32_MAX.
    if (!request.contains("id") || !request["id"].is_number_unsigned() ||
        request["id"].get<uint64_t>() > UINT32_MAX)
      return fail("malformed bridge request: \"id\" must be a 32-bit method id");
    // Missing or null args become an empty array; any other non-array reaches run and is refused
    // there.
    json args = request.contains("args") ? request["args"] : json::array();
    if (args.is_null()) args = json::array();
    Result<json> r = this->run(request["id"].get<uint32_t>(), args, &out);
    // For a streamed handler, text has grown past "{\"result\":" by the result's JSON; for a plain
    // handler only the prefix is there, and the value is dumped after it below.
    streamed = text.size() > kPrefix.size();
    return r;
  };
  Result<json> result = dispatch();
  if (result) {
    if (!streamed) out.value(*result);
    text.push_back('}');
    return text;
  }
  json answer = json::object();
  answer["error"] = result.error().message;
  // The error answer is built fresh, so any partial text is discarded; invalid UTF-8 in the
  // message is replaced rather than making dump throw.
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

}  // namespace quivlet::bridge
