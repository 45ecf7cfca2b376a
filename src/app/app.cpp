/*
 * Sets up the one service object and runs its lifecycle: construction fills the method table,
 * initManagers builds the managers under a lock, and setApplication attaches the shell and opens
 * the event gate that emitEvent and emitModuleEventJson test. prepareWindow then starts the tray
 * once, whose hooks turn clicks back into events or quit. The tray, notification host and dialogs
 * all go through the shell and back off or fail when it is null, as in headless mode.
 */
#include "app/app.h"

#include "addon/catalogue/catalogue.h"
#include "api/auth.h"
#include "desktop/keyring.h"
#include "download/manager.h"
#include "history/store.h"

#include "util/log.h"

namespace quivlet::app {

namespace {
// Returned by each dialog method when no shell is attached, either in headless mode or before
// setApplication.
constexpr char kNoApplication[] = "dialogs are unavailable without a running application";
}

// The method table is filled while the object is built.
App::App() { register_methods(*this); }
App::~App() = default;

std::string App::Greet(const std::string&) { return "Tovanel Quivlet Ready"; }

void App::emitModuleEvent(std::string_view name, const nlohmann::json& value) {
  // Names built at run time cannot be checked when this compiles, as emitEvent's are, so they are
  // looked up here; checked gives nothing for a name outside the catalogue.
  std::optional<events::EventName> checked = events::EventName::checked(name);
  if (!checked) {
    util::logf("Error: event \"{}\" is missing from the event catalogue; not sent", name);
    return;
  }
  emitEvent(*checked, value);
}

// Only the name is checked; json_text is sent as given, without being parsed.
void App::emitModuleEventJson(std::string_view name, std::string_view json_text) {
  if (!events::EventName::checked(name)) {
    util::logf("Error: event \"{}\" is missing from the event catalogue; not sent", name);
    return;
  }
  // This does not go through emitEvent, so it tests the ready flag itself; before setApplication
  // the event is dropped silently.
  if (app_ready_.load(std::memory_order_acquire)) events.emit_json(name, json_text);
}

void App::initManagers() {
  // The lock lets concurrent calls each see one complete manager; a second call finds every
  // pointer set and creates nothing.
  std::lock_guard lock(init_mu_);
  // Managers are added here by their areas, each created only when still missing.
  if (!auth) {
    // Restores and verifies a saved session; the session file is sealed with the key kept
    // in the user's Secret Service when one is reachable.
    api::AuthOptions o;
    o.Protector = api::keyed_protector(desktop::secret_service_key_store());
    auth = api::NewAuthManager(std::move(o));
  }
  if (!history) history = quivlet::history::NewStore();
  if (!downloads) downloads = download::NewManager();  // resumes unfinished downloads
  // The add-on manager gets fileManager as it stands at this call, so an opener meant for it must
  // be set before initManagers.
  if (!addonManager) addonManager = std::make_unique<addons::Manager>(fileManager);
}

void App::setApplication(shell::Shell* shell) {
  // The shell is stored before the ready flag, both with release order, so a thread that sees
  // ready through an acquire load also sees the shell.
  shell_.store(shell, std::memory_order_release);
  app_ready_.store(true, std::memory_order_release);
}

void App::prepareWindow() {
  // call_once makes later ready reports do nothing; if no shell is attached on the first one, the
  // tray is never retried.
  std::call_once(tray_once_, [this] {
    if (shell::Shell* s = shell()) s->refresh_window_shape();
    initTray();
  });
}

void App::initTray() {
  shell::Shell* s = shell();
  if (!s) return;
  shell::TrayHooks hooks;
  hooks.on_request_close = [this] { emitEvent("window:request-close"); };
  hooks.on_action = [this](const std::string& id) { emitEvent("window:tray-action", id); };
  hooks.on_quit = [this] { quit(); };
  hooks.menu_state = [this] {
    std::shared_ptr<const shell::TrayMenuState> m = trayMenu.load();
    // Before any menu has been synced the hook answers with a default state, so the shell never
    // gets null.
    return m ? m : std::make_shared<const shell::TrayMenuState>();
  };
  shell::TrayControl* made = s->init_tray(std::move(hooks));
  // When the shell makes no tray, tray stays null and window:tray-ready is not sent; restores then
  // fall back to present_window.
  if (!made) return;
  tray.store(made);
  emitEvent("window:tray-ready");
}

void App::onSecondInstanceLaunch() {
  shell::Shell* s = shell();
  if (!s) {
    util::logf("[app] another launch asked for the window; running headless, nothing to show");
    return;
  }
  shell::TrayControl* t = tray.load();
  // A tray controller that reports closed is not used; the window is presented directly instead.
  if (t && !t->closed()) t->post_restore();
  else s->present_window();
}

void App::restoreForNotification() {
  shell::TrayControl* t = tray.load();
  if (t && !t->closed()) t->post_restore();
  else if (shell::Shell* s = shell()) s->present_window();
}

shell::DesktopNotificationHost* App::ensureDesktopNotificationWindow() {
  // Checked once without the lock for the common case and again under it, so two first callers
  // cannot both create a host.
  if (shell::DesktopNotificationHost* h = notifWin.load()) return h;
  std::lock_guard lock(notif_mu_);
  if (shell::DesktopNotificationHost* h = notifWin.load()) return h;
  shell::Shell* s = shell();
  // Nothing is cached on failure, so a later call tries again.
  if (!s) return nullptr;
  shell::NotificationSurface* surface = s->create_notification_surface();
  if (!surface) return nullptr;
  notif_host_ = std::make_unique<shell::DesktopNotificationHost>(*surface);
  notifWin.store(notif_host_.get());
  return notif_host_.get();
}

void App::shutdown() {
  util::logf("[app] shutting down");
  // stopping is raised before the tasks are saved so long jobs can stop early; downloads is null
  // if initManagers never ran.
  stopping.store(true);
  if (downloads) downloads->PersistTasks();
}

void App::quit() {
  // Close is allowed on the tray before the shell quits; without a tray only the shell's quit
  // runs, and without a shell nothing happens.
  if (shell::TrayControl* t = tray.load()) t->set_allow_close();
  if (shell::Shell* s = shell()) s->quit();
}

Result<std::string> App::openFile(const std::string& title, const std::vector<shell::FileFilter>& filters) {
  shell::Shell* s = shell();
  if (!s) return fail(kNoApplication);
  return s->open_file(title, filters);
}

Result<std::vector<std::string>> App::openFiles(const std::string& title,
                                                const std::vector<shell::FileFilter>& filters) {
  shell::Shell* s = shell();
  if (!s) return fail(kNoApplication);
  return s->open_files(title, filters);
}

Result<std::string> App::openDirectory(const std::string& title) {
  shell::Shell* s = shell();
  if (!s) return fail(kNoApplication);
  return s->open_directory(title);
}

}  // namespace quivlet::app
