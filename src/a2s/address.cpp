/*
 * Turns an address typed by the user into a host and a port. complete_address appends the default
 * port when the address has no colon at all. split_host_port then cuts the completed string at its
 * last colon and checks both parts.
 */
#include "a2s/address.h"

#include <charconv>

namespace quivlet::a2s {

std::string complete_address(std::string_view address) {
  std::string s(address);
  // An unbracketed IPv6 literal already holds a colon, so it gets no port here, and
  // split_host_port rejects it later.
  if (s.find(':') == std::string::npos) s += ":27015";
  return s;
}

std::optional<HostPort> split_host_port(std::string_view a) {
  size_t colon = a.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = a.substr(0, colon);
  std::string_view port = a.substr(colon + 1);
  // For example, "[::1]:27015" gives the host "::1" and the port 27015.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos || host.find('[') != std::string_view::npos ||
             host.find(']') != std::string_view::npos) {
    return std::nullopt;
  }
  // Five digits are allowed through here, so a port like "70000" passes this check and is rejected
  // by the range check below.
  if (host.empty() || port.empty() || port.size() > 5) return std::nullopt;
  unsigned value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (ec != std::errc{} || end != port.data() + port.size() || value > 65535) return std::nullopt;
  return HostPort{std::string(host), uint16_t(value)};
}

}  // namespace quivlet::a2s
