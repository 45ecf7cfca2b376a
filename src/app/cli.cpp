/*
 * Reads the program's arguments into a CommandLine and produces the texts for --help and
 * --version. parse_command_line walks the arguments once: the first bad option ends the scan with
 * Action::Fail, and words not starting with "--" are ignored. help_text builds its text at call
 * time, so the folders and service addresses it lists reflect the current environment. main acts
 * on the returned action.
 */
#include "app/cli.h"

#include <charconv>

#include <fmt/format.h>

#include "servers/group_subscriptions.h"
#include "updater/updater.h"
#include "util/paths.h"
#include "util/settings.h"

namespace quivlet::app {

CommandLine parse_command_line(const std::vector<std::string_view>& args) {
  CommandLine c;
  // Returns a copy of c marked Fail; every caller returns that copy at once, so later arguments
  // are never examined.
  auto failed = [&c](std::string why) {
    c.action = CommandLine::Action::Fail;
    c.error = std::move(why);
    return c;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a == "--headless") {
      c.headless = true;
    } else if (a == "--port") {
      // "--port" given as the last argument has no value to read.
      if (i + 1 >= args.size()) return failed("--port wants a number from 1 to 65535");
      std::string_view v = args[++i];
      int port = 0;
      // from_chars takes no leading '+' or whitespace, and it reports result_out_of_range on
      // overflow. The end check rejects trailing text: "8080x" fails, while "8080" gives 8080. A
      // value of 0 fails the range test.
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      if (ec != std::errc() || end != v.data() + v.size() || port <= 0 || port > 65535)
        return failed("--port wants a number from 1 to 65535");
      c.port = port;
    } else if (a == "--version") {
      // Help takes priority over Version in either order: "--version --help" ends as Help, and
      // "--help --version" leaves Help in place.
      if (c.action == CommandLine::Action::Run) c.action = CommandLine::Action::Version;
    } else if (a == "--help" || a == "-h") {
      c.action = CommandLine::Action::Help;
    } else if (a.starts_with("--")) {
      return failed(fmt::format("unknown option {} (see tovanel-quivlet --help)", a));
    }
    // Other words are ignored: desktop launchers may pass file names or URLs.
  }
  return c;
}

std::string help_text() {
  std::string out =
      "Usage: tovanel-quivlet [--headless] [--port N]\n"
      "A desktop companion for Left 4 Dead 2: server browser, map installer, add-on manager.\n"
      "\n"
      "Options:\n"
      "  --headless    run without a window and print the address to open in a browser\n"
      "                (also when no display is available)\n"
      "  --port N      listen on loopback port N instead of a free one\n"
      "  -h, --help    show this help and exit\n"
      "  --version     show the version and exit\n"
      "\n"
      "Once it listens the program prints\n"
      "  Tovanel Quivlet listening on http://127.0.0.1:<port>/?token=<token>\n"
      "One copy runs per user: a second start brings the running window to the front.\n"
      "\n"
      "Environment:\n";
  // The longest setting name fixes the column width; with names of 10 and 14 characters, both are
  // padded to 14 so the meanings line up.
  size_t width = 0;
  for (const util::EnvironmentSetting& s : util::environment_settings()) width = std::max(width, s.name.size());
  for (const util::EnvironmentSetting& s : util::environment_settings())
    out += fmt::format("  {:<{}}  {}\n", s.name, width, s.meaning);

  // Marks a URL that util::is_placeholder_url recognises, so the help shows that no service is
  // configured instead of passing the placeholder off as a real address.
  auto placeholder = [](std::string url) {
    return util::is_placeholder_url(url) ? url + " (a placeholder: no service is configured)" : url;
  };
  out += "\nService (set by the build, or by the environment above):\n";
  out += fmt::format("  {:<20} {}\n", "service", placeholder(util::service_url()));
  out += fmt::format("  {:<20} {}\n", "update records", placeholder(util::update_url()));

  auto groups = servers::groupSubscriptionFiles();
  out += "\nFolders and files (as resolved now):\n";
  // A row with an empty label continues the row above it. An empty location drops a row, which is
  // how the bundled-copy line vanishes when no bundled file is known.
  std::pair<std::string_view, std::string> rows[] = {
      {"configuration", util::config_dir().string()},
      {"program data", util::home_data_dir().string()},
      {"web profile", util::webview_data_dir().string()},
      {"downloads", util::default_download_dir().string() + " (changeable in the settings)"},
      {"group subscriptions", groups.user.string()},
      {"", groups.bundled.empty()
               ? std::string()
               : "while the copy above is absent, read from " + groups.bundled.string()},
      {"lock and socket", util::runtime_dir().string()},
      {"temporary files", util::temp_dir().string()},
  };
  for (const auto& [what, where] : rows) {
    // Any row whose location resolves to an empty string is left out instead of printing an empty
    // column.
    if (where.empty()) continue;
    out += fmt::format("  {:<20} {}\n", what, where);
  }
  out += "\nUpdates: an installation the user can write to updates itself; a package installed\n"
         "by the system (for example in /usr/bin) is updated through the package manager.\n";
  return out;
}

// The version comes from updater::kAppVersion, the constant the updater module defines.
std::string version_text() { return fmt::format("Tovanel Quivlet {}\n", updater::kAppVersion); }

}  // namespace quivlet::app
