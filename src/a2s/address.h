// Server addresses as the interface gives them: "host:port", "[v6]:port" or a host alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quivlet::a2s {

inline constexpr uint16_t kDefaultPort = 27015;

// The address with ":27015" appended when it holds no ":" at all.
std::string complete_address(std::string_view address);

struct HostPort {
  std::string host;  // brackets of an IPv6 literal removed
  uint16_t port = 0;
};

// Splits a completed address at its last ":". Nothing when the host is empty, the port
// is not a number from 0 to 65535, or an IPv6 literal lacks its brackets.
std::optional<HostPort> split_host_port(std::string_view completed);

}  // namespace quivlet::a2s
