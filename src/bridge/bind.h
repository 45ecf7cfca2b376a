// Generates argument decoding and result encoding from a method's signature.
//
//   bind(table, "Greet", &app, &App::Greet);           // member function
//   bind(table, "ListVPKFiles", app, &listVPKFiles);   // free function taking App& first
//
// Arguments are decoded with nlohmann's from_json for each parameter type (records define
// from_json beside their struct); a JSON null becomes the type's default value. The result
// is encoded with to_json: Result<T> → T or its error text, Result<void> → null.
#pragma once

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "bridge/method_table.h"

namespace quivlet {

namespace bind_detail {

template <typename T>
struct is_result : std::false_type {};
template <typename T>
struct is_result<Result<T>> : std::true_type {};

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

template <typename... Args, typename F, size_t... I>
Result<json> invoke(F& f, const json& args, std::string_view method, std::index_sequence<I...>) {
  if (args.size() != sizeof...(Args))
    return fail(fmt::format("{} expects {} argument(s), got {}", method, sizeof...(Args),
                            args.size()));
  std::tuple<std::decay_t<Args>...> decoded;
  try {
    decoded = std::tuple<std::decay_t<Args>...>(decode_arg<Args>(args, I, method)...);
  } catch (const std::invalid_argument& e) {
    return fail(e.what());
  }
  if constexpr (std::is_void_v<std::invoke_result_t<F, Args...>>) {
    f(std::move(std::get<I>(decoded))...);
    return json(nullptr);
  } else {
    return encode(f(std::move(std::get<I>(decoded))...));
  }
}

}  // namespace bind_detail

template <typename Obj, typename R, typename... Args>
void bind_method(MethodTable& table, std::string_view name, Obj* obj, R (Obj::*fn)(Args...)) {
  std::string method(name);
  table.add(name, [obj, fn, method](const json& args) {
    auto call = [obj, fn](Args... a) -> R { return (obj->*fn)(std::forward<Args>(a)...); };
    return bind_detail::invoke<Args...>(call, args, method, std::index_sequence_for<Args...>{});
  }, sizeof...(Args));
}

template <typename Ctx, typename R, typename... Args>
void bind_method(MethodTable& table, std::string_view name, Ctx& ctx, R (*fn)(Ctx&, Args...)) {
  std::string method(name);
  Ctx* c = &ctx;
  table.add(name, [c, fn, method](const json& args) {
    auto call = [c, fn](Args... a) -> R { return fn(*c, std::forward<Args>(a)...); };
    return bind_detail::invoke<Args...>(call, args, method, std::index_sequence_for<Args...>{});
  }, sizeof...(Args));
}

// bind(table, …) forwards to bind_method. It exists under this name so that calls read
// like the table they build; taking MethodTable& first makes it a better match than
// std::bind, which argument-dependent lookup brings in whenever a signature names a std type.
template <typename... T>
void bind(MethodTable& table, T&&... args) {
  bind_method(table, std::forward<T>(args)...);
}

}  // namespace quivlet
