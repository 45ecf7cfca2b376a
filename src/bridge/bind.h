// Generates argument decoding and result encoding from a method's signature.
//
//   bind(table, "Greet", &app, &App::Greet);           // member function
//   bind(table, "ListVPKFiles", app, &listVPKFiles);   // free function taking App& first
//
// Arguments are decoded with nlohmann's from_json for each parameter type (records define
// from_json beside their struct); a JSON null becomes the type's default value. The result
// is encoded with to_json: Result<T> → T or its error text, Result<void> → null. A result
// type that defines write_json (large lists: package listings, server and add-on lists…) is
// instead written straight into the answer by JsonOut, with the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "bridge/method_table.h"

namespace quivlet::bridge {

namespace bind_detail {

template <typename T>
struct is_result : std::false_type {};
template <typename T>
struct is_result<Result<T>> : std::true_type {};

template <typename R>
struct result_value {
  using type = R;
};
template <typename T>
struct result_value<Result<T>> {
  using type = T;
};
// True when the method's value (inside Result) is written by write_json.
template <typename R>
constexpr bool streams_result = util::StreamsJson<typename result_value<std::decay_t<R>>::type>;

template <typename T>
std::decay_t<T> decode_arg(const json& args, size_t i, std::string_view method) {
  using V = std::decay_t<T>;
  const json& a = args[i];
  if (a.is_null()) return V{};
  try {
    return a.get<V>();
  } catch (const json::exception& e) {
    throw std::invalid_argument(fmt::format("argument {} of {} is not usable: {}", i + 1, method,
                                            e.what()));
  }
}

template <typename R>
Result<json> encode(R&& value) {
  using V = std::decay_t<R>;
  if constexpr (is_result<V>::value) {
    if (!value) return std::unexpected(value.error());
    if constexpr (std::is_void_v<typename V::value_type>) {
      return json(nullptr);
    } else {
      return json(std::move(*value));
    }
  } else {
    return json(std::forward<R>(value));
  }
}

template <typename R>
Result<void> write(R&& value, util::JsonOut& out) {
  using V = std::decay_t<R>;
  if constexpr (is_result<V>::value) {
    if (!value) return std::unexpected(value.error());
    write_json(out, *value);
  } else {
    write_json(out, value);
  }
  return {};
}

template <typename... Args>
Result<std::tuple<std::decay_t<Args>...>> decode_args(const json& args, std::string_view method) {
  if (args.size() != sizeof...(Args))
    return fail(fmt::format("{} expects {} argument(s), got {}", method, sizeof...(Args),
                            args.size()));
  try {
    return [&]<size_t... I>(std::index_sequence<I...>) {
      return std::tuple<std::decay_t<Args>...>(decode_arg<Args>(args, I, method)...);
    }(std::index_sequence_for<Args...>{});
  } catch (const std::invalid_argument& e) {
    return fail(e.what());
  }
}

template <typename... Args, typename F>
Result<json> invoke(F& f, const json& args, std::string_view method) {
  auto decoded = decode_args<Args...>(args, method);
  if (!decoded) return std::unexpected(decoded.error());
  if constexpr (std::is_void_v<std::invoke_result_t<F, Args...>>) {
    std::apply([&](auto&... a) { f(std::move(a)...); }, *decoded);
    return json(nullptr);
  } else {
    return encode(std::apply([&](auto&... a) { return f(std::move(a)...); }, *decoded));
  }
}

template <typename... Args, typename F>
Result<void> invoke_streamed(F& f, const json& args, std::string_view method, util::JsonOut& out) {
  auto decoded = decode_args<Args...>(args, method);
  if (!decoded) return std::unexpected(decoded.error());
  return write(std::apply([&](auto&... a) { return f(std::move(a)...); }, *decoded), out);
}

// Registers `call` (taking Args…, returning R) under `method`.
template <typename R, typename... Args, typename F>
void add(MethodTable& table, std::string method, F call) {
  if constexpr (streams_result<R>) {
    table.add_streamed(method, [call, method](const json& args, util::JsonOut& out) mutable {
      return invoke_streamed<Args...>(call, args, method, out);
    }, sizeof...(Args));
  } else {
    table.add(method, [call, method](const json& args) mutable {
      return invoke<Args...>(call, args, method);
    }, sizeof...(Args));
  }
}

}  // namespace bind_detail

template <typename Obj, typename R, typename... Args>
void bind_method(MethodTable& table, std::string_view name, Obj* obj, R (Obj::*fn)(Args...)) {
  auto call = [obj, fn](Args... a) -> R { return (obj->*fn)(std::forward<Args>(a)...); };
  bind_detail::add<R, Args...>(table, std::string(name), call);
}

template <typename Ctx, typename R, typename... Args>
void bind_method(MethodTable& table, std::string_view name, Ctx& ctx, R (*fn)(Ctx&, Args...)) {
  Ctx* c = &ctx;
  auto call = [c, fn](Args... a) -> R { return fn(*c, std::forward<Args>(a)...); };
  bind_detail::add<R, Args...>(table, std::string(name), call);
}

// bind(table, …) forwards to bind_method. It exists under this name so that calls read
// like the table they build; taking MethodTable& first makes it a better match than
// std::bind, which argument-dependent lookup brings in whenever a signature names a std type.
template <typename... T>
void bind(MethodTable& table, T&&... args) {
  bind_method(table, std::forward<T>(args)...);
}

}  // namespace quivlet::bridge
