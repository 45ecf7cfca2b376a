// Deployment settings: values fixed when the program is built, each with an environment
// override so that tests, demos and private deployments can point the program elsewhere.
//
//   QUIVLET_SERVICE_URL   the maker's web service (WordPress site), no trailing slash
//   QUIVLET_UPDATE_URL    object-storage endpoint of the version, AI, announcement and
//                         background records
//   QUIVLET_IMAGE_HOSTS   the three image-accelerator host names, comma-separated
//
// The built-in defaults are placeholders under the reserved ".invalid" domain; a release
// build sets the real addresses with -DQUIVLET_DEFAULT_SERVICE_URL=... (and friends).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quivlet {

// Read on every call (tests change the environment between cases).
std::string service_url();
std::string update_url();
std::vector<std::string> image_hosts();

// The rules of the overrides, for tests: a URL loses its trailing slashes; the host list
// is split at commas, each name trimmed and lower-cased, empty names dropped.
std::string normalize_base_url(std::string_view url);
std::vector<std::string> split_host_list(std::string_view list);

}  // namespace quivlet
