#include "api/fast_decode.h"

#include "api/maps_models.h"
#include "api/workshop_models.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstring>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quivlet::api {

namespace {

namespace od = simdjson::ondemand;

template <typename T>
bool readValue(od::value v, T& out);

// Walks a value the records do not keep, reading every part of it so that a malformed
// value is noticed as the general decoder would.
bool checkValue(od::value v) {
  od::json_type t;
  if (v.type().get(t)) return false;
  switch (t) {
    case od::json_type::array: {
      od::array a;
      if (v.get_array().get(a)) return false;
      for (auto item : a) {
        od::value e;
        if (std::move(item).get(e) || !checkValue(e)) return false;
      }
      return true;
    }
    case od::json_type::object: {
      od::object o;
      if (v.get_object().get(o)) return false;
      for (auto field : o) {
        od::field f;
        std::string_view key;
        if (std::move(field).get(f) || f.unescaped_key().get(key) || !checkValue(f.value())) return false;
      }
      return true;
    }
    case od::json_type::number: {
      od::number n;
      return !v.get_number().get(n);
    }
    case od::json_type::string: {
      std::string_view s;
      return !v.get_string().get(s);
    }
    case od::json_type::boolean: {
      bool b;
      return !v.get_bool().get(b);
    }
    case od::json_type::null: {
      bool is_null = false;
      return !v.is_null().get(is_null) && is_null;
    }
  }
  return false;
}

// A value passed through as received: the tree the general decoder would hold.
bool readAny(od::value v, json& out) {
  od::json_type t;
  if (v.type().get(t)) return false;
  switch (t) {
    case od::json_type::array: {
      od::array a;
      if (v.get_array().get(a)) return false;
      out = json::array();
      for (auto item : a) {
        od::value e;
        json element;
        if (std::move(item).get(e) || !readAny(e, element)) return false;
        out.push_back(std::move(element));
      }
      return true;
    }
    case od::json_type::object: {
      od::object o;
      if (v.get_object().get(o)) return false;
      out = json::object();
      for (auto field : o) {
        od::field f;
        std::string_view key;
        if (std::move(field).get(f) || f.unescaped_key().get(key)) return false;
        json element;
        if (!readAny(f.value(), element)) return false;
        out[std::string(key)] = std::move(element);  // a repeated key keeps its last value
      }
      return true;
    }
    case od::json_type::number: {
      od::number n;
      if (v.get_number().get(n)) return false;
      switch (n.get_number_type()) {
        case od::number_type::signed_integer: {
          int64_t i = n.get_int64();
          // Non-negative integers are unsigned in the general decoder's tree.
          if (i >= 0) out = static_cast<uint64_t>(i);
          else out = i;
          return true;
        }
        case od::number_type::unsigned_integer:
          out = n.get_uint64();
          return true;
        case od::number_type::floating_point_number: {
          double d = n.get_double();
          // "-0" is an integer to the general decoder: leave such rare cases to it.
          if (d == 0 && std::signbit(d)) return false;
          out = d;
          return true;
        }
      }
      return false;
    }
    case od::json_type::string: {
      std::string_view s;
      if (v.get_string().get(s)) return false;
      out = std::string(s);
      return true;
    }
    case od::json_type::boolean: {
      bool b;
      if (v.get_bool().get(b)) return false;
      out = b;
      return true;
    }
    case od::json_type::null: {
      bool is_null = false;
      if (v.is_null().get(is_null) || !is_null) return false;
      out = nullptr;
      return true;
    }
  }
  return false;
}

// A text value. Most texts hold no escape: their bytes are taken as they stand in the answer
// (the parser's first pass has already checked the whole answer's UTF-8 and refused raw
// control characters inside texts); the others are unescaped by the parser.
bool readText(od::value v, std::string& out) {
  const std::string_view token = v.raw_json_token();
  // The token runs from the opening quote to the next structural character.
  const size_t close = token.find_last_of('"');
  if (token.empty() || token[0] != '"' || close == 0 || close == std::string_view::npos)
    return false;
  const std::string_view inner = token.substr(1, close - 1);
  if (std::memchr(inner.data(), '\\', inner.size()) == nullptr) {
    od::raw_json_string raw;
    if (v.get_raw_json_string().get(raw)) return false;
    out.assign(inner.data(), inner.size());
    return true;
  }
  std::string_view s;
  if (v.get_string().get(s)) return false;
  out.assign(s.data(), s.size());
  return true;
}

// Where each field of a record type lives: key, offset in the record, reader, and how to
// put it back to the record's default value (for a null after an earlier value of the same
// key); gathered once per type from its field list.
struct KnownField {
  std::string_view key;
  // The first 8 bytes of the key and its closing quote, and which of them count: one load
  // from the answer rules out nearly every other key.
  uint64_t head = 0, headMask = 0;
  size_t offset = 0;
  bool (*read)(od::value, void*) = nullptr;
  void (*reset)(void* field, const void* initial) = nullptr;
};

struct Layout {
  std::vector<KnownField> fields;
  const char* initial = nullptr;  // a default record of the type
};

struct LayoutCollector;
template <typename T>
concept Record = requires(LayoutCollector& c, T& r) { visit(c, r); };

template <typename T>
bool readField(od::value v, void* p) {
  T& out = *static_cast<T*>(p);
  if constexpr (Record<T>) {
    // A record named twice keeps only the last object.
    out = T{};
  }
  return readValue(v, out);
}

template <typename T>
void resetField(void* field, const void* initial) {
  *static_cast<T*>(field) = *static_cast<const T*>(initial);
}

struct LayoutCollector {
  const char* base;
  std::vector<KnownField> fields;
  template <typename T>
  void operator()(const char* key, T& field) {
    KnownField entry{key};
    std::string quoted = std::string(key) + '"';
    const size_t n = std::min<size_t>(quoted.size(), 8);
    std::memcpy(&entry.head, quoted.data(), n);
    entry.headMask = n == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
    entry.offset = static_cast<size_t>(reinterpret_cast<const char*>(&field) - base);
    entry.read = &readField<T>;
    entry.reset = &resetField<T>;
    fields.push_back(entry);
  }
  template <typename T>
  void omit_empty(const char* key, T& field) {
    (*this)(key, field);
  }
};

template <typename T>
const Layout& layoutOf() {
  static const T initial{};
  static const Layout layout = [] {
    T& probe = const_cast<T&>(initial);
    LayoutCollector c{reinterpret_cast<const char*>(&probe), {}};
    visit(c, probe);
    return Layout{std::move(c.fields), reinterpret_cast<const char*>(&initial)};
  }();
  return layout;
}

// What a key of an object names: one of the record's fields, the record's extra key, or
// nothing it keeps.
struct KeyMatch {
  enum Kind { kField, kExtra, kUnknown, kFailed } kind = kUnknown;
  const KnownField* field = nullptr;
};

// The order keys came in last: for each field (and the object's start, at the end), the
// field that followed it. The records of one answer share one order, so the first guess is
// nearly always right, whatever order the service writes its keys in.
struct KeyOrder {
  std::vector<uint16_t> follow;
  size_t last = 0;
  // At first the order of the field list.
  explicit KeyOrder(size_t count) : follow(count + 1, 0), last(count) {
    for (size_t i = 0; i + 1 < count; ++i) follow[i] = static_cast<uint16_t>(i + 1);
  }
};

// Matches the raw key text (from after its opening quote). A key with an escape is matched
// on its unescaped text.
KeyMatch matchKey(const Layout& layout, KeyOrder& order, od::field& f, std::string_view extra) {
  const char* raw = f.key().raw();
  const std::vector<KnownField>& fields = layout.fields;
  const size_t count = fields.size();
  // The text is padded, so reading 8 bytes or one byte past a shorter key is safe; keys hold
  // no quote or backslash, so a quote right after them closes the raw key.
  uint64_t head;
  std::memcpy(&head, raw, 8);
  auto same = [raw](std::string_view key) {
    return std::memcmp(raw, key.data(), key.size()) == 0 && raw[key.size()] == '"';
  };
  auto matches = [&](const KnownField& known) {
    return (head & known.headMask) == known.head && (known.key.size() < 8 || same(known.key));
  };
  auto found = [&](size_t at) {
    order.follow[order.last] = static_cast<uint16_t>(at);
    order.last = at;
    return KeyMatch{KeyMatch::kField, &fields[at]};
  };
  if (count == 0) return {KeyMatch::kUnknown};
  const size_t guess = order.follow[order.last];
  if (matches(fields[guess])) return found(guess);
  for (size_t at = 0; at < count; ++at)
    if (at != guess && matches(fields[at])) return found(at);
  if (!extra.empty() && same(extra)) return {KeyMatch::kExtra};
  const char* end = raw;
  while (*end != '"' && *end != '\\') ++end;
  if (*end == '"') return {KeyMatch::kUnknown};
  std::string_view key;
  if (f.unescaped_key().get(key)) return {KeyMatch::kFailed};
  for (size_t at = 0; at < count; ++at)
    if (fields[at].key == key) return found(at);
  if (!extra.empty() && key == extra) return {KeyMatch::kExtra};
  return {KeyMatch::kUnknown};
}

// Record types that read a key their field list does not name.
template <typename T>
struct RecordExtra {
  struct State {};
  static constexpr std::string_view key{};
  static bool read(od::value, State&) { return false; }
  static void finish(T&, const State&) {}
};

// A server's detail may give its player counts in an object "players" {"online", "max"},
// used where players_online and players_max are absent or 0.
struct PlayerCounts {
  int64_t Online = 0, Max = 0;
};
template <typename V>
void visit(V& v, PlayerCounts& r) {
  v("online", r.Online);
  v("max", r.Max);
}

template <>
struct RecordExtra<ServerDetail> {
  using State = PlayerCounts;
  static constexpr std::string_view key = "players";
  static bool read(od::value v, State& s) {
    s = State{};  // the last "players" counts
    return readValue(v, s);
  }
  static void finish(ServerDetail& r, const State& s) {
    if (r.PlayersOnline == 0) r.PlayersOnline = s.Online;
    if (r.PlayersMax == 0) r.PlayersMax = s.Max;
  }
};

template <Record T>
bool readRecord(od::value v, T& out) {
  od::json_type t;
  if (v.type().get(t)) return false;
  if (t == od::json_type::null) {
    bool is_null = false;
    return !v.is_null().get(is_null) && is_null;
  }
  if (t != od::json_type::object) return false;
  od::object o;
  if (v.get_object().get(o)) return false;
  const Layout& layout = layoutOf<T>();
  char* base = reinterpret_cast<char*>(&out);
  using Extra = RecordExtra<T>;
  typename Extra::State extra{};
  // Kept between the records of a list (one per thread and record type).
  thread_local KeyOrder order(layout.fields.size());
  order.last = layout.fields.size();
  for (auto field : o) {
    od::field f;
    if (std::move(field).get(f)) return false;
    const KeyMatch match = matchKey(layout, order, f, Extra::key);
    od::value value = f.value();
    switch (match.kind) {
      case KeyMatch::kFailed:
        return false;
      case KeyMatch::kUnknown:
        if (!checkValue(value)) return false;
        continue;
      case KeyMatch::kExtra:
        if (!Extra::read(value, extra)) return false;
        continue;
      case KeyMatch::kField:
        break;
    }
    const KnownField* known = match.field;
    void* at = base + known->offset;
    // A null leaves a field at its default value (a repeated key keeps its last value).
    if (value.raw_json_token()[0] == 'n') {
      bool is_null = false;
      if (value.is_null().get(is_null) || !is_null) return false;
      known->reset(at, layout.initial + known->offset);
      continue;
    }
    if (!known->read(value, at)) return false;
  }
  Extra::finish(out, extra);
  return true;
}

template <typename T>
struct is_vector : std::false_type {};
template <typename T>
struct is_vector<std::vector<T>> : std::true_type {};

template <typename T>
bool readValue(od::value v, T& out) {
  if constexpr (util::is_nullable<T>::value) {
    od::json_type t;
    if (v.type().get(t)) return false;
    if (t == od::json_type::null) {
      bool is_null = false;
      out.reset();
      return !v.is_null().get(is_null) && is_null;
    }
    out.emplace();
    return readValue(v, *out);
  } else if constexpr (std::is_same_v<T, json>) {
    return readAny(v, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    return !v.get_bool().get(out);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    od::number n;
    if (v.get_number().get(n)) return false;
    switch (n.get_number_type()) {
      case od::number_type::signed_integer:
        out = n.get_int64();
        return true;
      case od::number_type::unsigned_integer:
        out = static_cast<int64_t>(n.get_uint64());
        return true;
      case od::number_type::floating_point_number: {
        double d = n.get_double();
        // Fractions are cut toward zero; values outside the range are the general
        // decoder's to judge.
        if (!(d > -9.2e18 && d < 9.2e18)) return false;
        out = static_cast<int64_t>(d);
        return true;
      }
    }
    return false;
  } else if constexpr (std::is_same_v<T, double>) {
    // Only numbers: the general decoder also turns true and false into 1 and 0, a case left
    // to it.
    od::number n;
    if (v.get_number().get(n)) return false;
    switch (n.get_number_type()) {
      case od::number_type::signed_integer:
        out = static_cast<double>(n.get_int64());
        return true;
      case od::number_type::unsigned_integer:
        out = static_cast<double>(n.get_uint64());
        return true;
      case od::number_type::floating_point_number:
        out = n.get_double();
        // "-0" is an integer to the general decoder: leave such rare cases to it.
        return !(out == 0 && std::signbit(out));
    }
    return false;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return readText(v, out);
  } else if constexpr (is_vector<T>::value) {
    od::array a;
    if (v.get_array().get(a)) return false;
    out.clear();
    // Counting first walks the list twice but spares moving large records while it grows.
    if constexpr (sizeof(typename T::value_type) > 64) {
      size_t count = 0;
      if (a.count_elements().get(count)) return false;
      out.reserve(count);
    }
    for (auto item : a) {
      od::value e;
      if (std::move(item).get(e)) return false;
      // Elements are read strictly: a null element is a zero record, or an error for texts
      // and numbers, as with the general decoder.
      if (!readValue(e, out.emplace_back())) return false;
    }
    return true;
  } else if constexpr (Record<T>) {
    return readRecord(v, out);
  } else {
    static_assert(sizeof(T) == 0, "no fast reader for this field type");
  }
}

// One parser kept between answers so that its buffers (a few times the largest answer) are
// made once; a call that finds it busy uses a parser of its own.
std::mutex keptParserLock;
od::parser keptParser;

template <typename F>
auto withParser(F&& f) {
  std::unique_lock lock(keptParserLock, std::try_to_lock);
  if (lock.owns_lock()) return f(keptParser);
  od::parser own;
  return f(own);
}

// The parser reads a little past the end of the text: the string's own spare capacity is
// used when it has enough, else a padded copy.
template <typename F>
auto withPadded(const std::string& body, F&& f) {
  if (body.capacity() - body.size() >= simdjson::SIMDJSON_PADDING)
    return f(simdjson::padded_string_view(body.data(), body.size(), body.capacity()));
  simdjson::padded_string copy(body);
  return f(simdjson::padded_string_view(copy));
}

// Nothing but white space follows the root value.
bool atEnd(od::document& doc) {
  const char* rest = nullptr;
  return doc.current_location().get(rest) == simdjson::OUT_OF_BOUNDS;
}

template <typename T>
bool decodeDocument(const std::string& body, T& out) {
  return withPadded(body, [&](simdjson::padded_string_view view) {
    return withParser([&](od::parser& parser) {
      od::document doc;
      if (parser.iterate(view).get(doc)) return false;
      od::value root;
      if (doc.get_value().get(root)) return false;
      if (!readRecord(root, out)) return false;
      return atEnd(doc);
    });
  });
}

}  // namespace

bool fastDecode(const std::string& body, PublicServersRawResponse& out) {
  return decodeDocument(body, out);
}

bool fastDecode(const std::string& body, GroupServersResponse& out) {
  return decodeDocument(body, out);
}

bool fastDecode(const std::string& body, ServerDetailResponse& out) {
  return decodeDocument(body, out);
}

bool fastDecode(const std::string& body, MapListResponse& out) {
  return decodeDocument(body, out);
}

bool fastDecode(const std::string& body, WorkshopQueryResponse& out) {
  return decodeDocument(body, out);
}

bool fastDecode(const std::string& body, WorkshopItemsResponse& out) {
  return decodeDocument(body, out);
}

bool fastDecode(const std::string& body, WorkshopUserFilesResponse& out) {
  return decodeDocument(body, out);
}

bool fastParseOnly(const std::string& body) {
  return withPadded(body, [&](simdjson::padded_string_view view) {
    return withParser([&](od::parser& parser) {
      od::document doc;
      if (parser.iterate(view).get(doc)) return false;
      od::value root;
      if (doc.get_value().get(root)) return false;
      return checkValue(root) && atEnd(doc);
    });
  });
}

std::string fastDecoderKernel() {
  // The On-Demand walk (and its number parsing) is compiled into this file for the target
  // the program is built for; the scan and the unescaping of texts go through the kernel
  // chosen for the processor at run time.
  return "scan and texts " + simdjson::get_active_implementation()->name() + ", walk " +
         SIMDJSON_STRINGIFY(SIMDJSON_BUILTIN_IMPLEMENTATION);
}

}  // namespace quivlet::api
