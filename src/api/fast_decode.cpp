#include "api/fast_decode.h"

#include <simdjson.h>

#include <cmath>
#include <concepts>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>
#include <string_view>
#include <type_traits>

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

// Where each field of a record type lives: key, offset in the record and reader; gathered
// once per type from its field list.
struct FieldSpec {
  std::string_view key;
  size_t offset = 0;
  bool (*read)(od::value, void*) = nullptr;
};

template <typename T>
bool readField(od::value v, void* p) {
  T& out = *static_cast<T*>(p);
  // A null leaves a plain field at its zero value.
  if constexpr (!util::is_nullable<T>::value && !std::is_same_v<T, json>) {
    od::json_type t;
    if (v.type().get(t)) return false;
    if (t == od::json_type::null) {
      bool is_null = false;
      return !v.is_null().get(is_null) && is_null;
    }
  }
  return readValue(v, out);
}

struct LayoutCollector {
  const char* base;
  std::vector<FieldSpec> fields;
  template <typename T>
  void operator()(const char* key, T& field) {
    fields.push_back({key, static_cast<size_t>(reinterpret_cast<const char*>(&field) - base),
                      &readField<T>});
  }
  template <typename T>
  void omit_empty(const char* key, T& field) {
    (*this)(key, field);
  }
};

template <typename T>
const std::vector<FieldSpec>& layoutOf() {
  static const std::vector<FieldSpec> layout = [] {
    T probe{};
    LayoutCollector c{reinterpret_cast<const char*>(&probe), {}};
    visit(c, probe);
    return std::move(c.fields);
  }();
  return layout;
}

// The field of a key; answers keep one key order, so the search starts after the field
// found last.
const FieldSpec* findField(const std::vector<FieldSpec>& fields, size_t& next,
                           std::string_view key) {
  const size_t count = fields.size();
  for (size_t i = 0; i < count; ++i) {
    size_t at = next + i < count ? next + i : next + i - count;
    if (fields[at].key == key) {
      next = at + 1 == count ? 0 : at + 1;
      return &fields[at];
    }
  }
  return nullptr;
}

template <typename T>
concept Record = requires(LayoutCollector& c, T& r) { visit(c, r); };

template <typename T>
struct is_vector : std::false_type {};
template <typename T>
struct is_vector<std::vector<T>> : std::true_type {};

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
  const std::vector<FieldSpec>& fields = layoutOf<T>();
  char* base = reinterpret_cast<char*>(&out);
  size_t next = 0;
  for (auto field : o) {
    od::field f;
    std::string_view key;
    if (std::move(field).get(f) || f.unescaped_key().get(key)) return false;
    const FieldSpec* known = findField(fields, next, key);
    if (!known ? !checkValue(f.value()) : !known->read(f.value(), base + known->offset))
      return false;
  }
  return true;
}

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
  } else if constexpr (std::is_same_v<T, std::string>) {
    std::string_view s;
    if (v.get_string().get(s)) return false;
    out.assign(s.data(), s.size());
    return true;
  } else if constexpr (is_vector<T>::value) {
    od::array a;
    if (v.get_array().get(a)) return false;
    out.clear();
    size_t count = 0;
    if (a.count_elements().get(count)) return false;
    out.reserve(count);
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
  return "scan " + simdjson::get_active_implementation()->name() + ", walk " +
         simdjson::builtin_implementation()->name();
}

}  // namespace quivlet::api
