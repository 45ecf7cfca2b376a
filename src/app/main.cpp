// tovanel-quivlet [--headless] [--port N] [--help] [--version]
//
// Starts the loopback server and, in a desktop session, the window that shows it. In
// headless mode (no display, or --headless) only the server runs; the printed address
// opens the interface in any browser.
#include <csignal>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/app_backgrounds.h"
#include "app/app_imagestream.h"
#include "app/cli.h"
#include "bridge/assets.h"
#include "bridge/server.h"
#include "shell/headless/headless_shell.h"
#include "shell/single_instance.h"
#include "util/log.h"
#include "util/paths.h"
#include "util/settings.h"
#include "updater/updater.h"

#ifdef QUIVLET_HAVE_GTK
#include "shell/gtk/gtk_shell.h"
#endif

using namespace quivlet;
using namespace quivlet::app;

namespace {

void announce(const bridge::LoopbackServer& server) {
  std::printf("Tovanel Quivlet listening on %s\n", server.start_url().c_str());
  std::fflush(stdout);
}

bridge::ServerHooks server_hooks(App&) {
  // The image endpoint and the custom background register their hooks here.
  bridge::ServerHooks hooks;
  hooks.custom_background = serveCustomBackground;
  startImageStream(hooks);
  // The page's first script also hands over the deployment addresses the page uses itself
  // (the service for the register link, object storage for the sign-in background, the
  // accelerator hosts whose pictures go through the stream endpoint).
  hooks.image_bootstrap = [image = std::move(hooks.image_bootstrap)] {
    std::string js = image ? image() : std::string("window.__OVNQ_IMG_STREAM_BASE__=\"\";");
    js += "\nwindow.__OVNQ_SERVICE_URL__=" + nlohmann::json(util::service_url()).dump() +
          ";\nwindow.__OVNQ_UPDATE_BASE__=" + nlohmann::json(util::update_url()).dump() +
          ";\nwindow.__OVNQ_IMAGE_HOSTS__=" + nlohmann::json(util::image_hosts()).dump() + ";\n";
    return js;
  };
  return hooks;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine opts = parse_command_line(std::vector<std::string_view>(argv + 1, argv + argc));
  switch (opts.action) {
    case CommandLine::Action::Help:
      std::fputs(help_text().c_str(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::fputs(version_text().c_str(), stdout);
      return 0;
    case CommandLine::Action::Fail:
      std::fprintf(stderr, "tovanel-quivlet: %s\n", opts.error.c_str());
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  updater::CleanOldBinary();  // the executable a previous update left behind

  // A later launch only asks the running copy to show its window, before it touches the
  // display; it never waits long for the answer (and the alarm ends it should anything hang).
  shell::SingleInstance instance(util::runtime_dir());
  if (!instance.acquire()) {
    ::alarm(15);
    if (instance.notify_first()) return 0;
    std::fprintf(stderr, "Tovanel Quivlet: the running copy did not answer; try again, or end it first\n");
    util::logf("[app] another copy holds the lock but did not answer");
    return 1;
  }

  bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  bool headless = opts.headless || !display;
#ifdef QUIVLET_HAVE_GTK
  if (!headless && !shell::GtkShell::available(&argc, &argv)) {
    util::logf("[app] no usable display; running headless");
    headless = true;
  }
#else
  headless = true;
#endif
  if (headless) {
    // Signals are taken by one waiting thread; block them before any thread starts.
    // A shell may start us with SIGINT ignored; sigwait only sees signals that are not.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);


  App app;
  app.initManagers();
  util::migrateUserDataPath();

  bridge::LoopbackServer server(app.methods, app.events, bridge::make_token(), server_hooks(app));
  auto port = server.start(opts.port);
  if (!port) {
    util::logf("Error: {}", port.error().message);
    return 1;
  }
  instance.listen([&app] { app.onSecondInstanceLaunch(); });

  if (headless) {
    shell::HeadlessShell shell;
    app.setApplication(&shell);
    announce(server);
    shell.run();
  } else {
#ifdef QUIVLET_HAVE_GTK
    shell::GtkShellConfig cfg;
    cfg.start_url = server.start_url();
    cfg.data_dir = util::webview_data_dir().string();
    cfg.cache_dir = (util::webview_data_dir() / "cache").string();
    if (const bridge::EmbeddedAsset* icon = bridge::find_asset("/icon.svg"))
      cfg.icon_svg.assign(reinterpret_cast<const char*>(icon->data), icon->size);
    cfg.on_ready = [&app] { app.prepareWindow(); };
    cfg.on_file_drop = [&app](const std::vector<std::string>& files) {
      if (!files.empty()) app.emitEvent("window:file-drop", nlohmann::json{{"files", files}});
    };
    cfg.on_quit_requested = [&app] { app.quit(); };
    shell::GtkShell shell(std::move(cfg));
    app.setApplication(&shell);
    announce(server);
    if (int rc = shell.run(); rc != 0) util::logf("Error: window shell ended with {}", rc);
#endif
  }

  app.shutdown();
  stopImageStream();
  server.stop();
  return 0;
}
