// App: the one service object. Its bound methods are the whole interface between the
// back end and the embedded web interface; each area registers its methods in
// methods.cpp (one line per method) and implements them in its own app_*.cpp file.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/events_catalogue.h"
#include "bridge/events.h"
#include "bridge/method_table.h"
#include "shell/shell.h"
#include "util/error.h"

namespace quivlet {
namespace steam { class Launcher; }              // steam/launcher.h
namespace api { class AuthManager; }             // api/auth.h
namespace history { class Store; }               // history/store.h
namespace download { class Manager; }            // download/manager.h
namespace addons { class Manager; }              // addon/catalogue/catalogue.h
namespace desktop { class FileManagerOpener; }   // desktop/file_manager.h
}  // namespace quivlet

namespace quivlet::app {

class App {
 public:
  App();
  ~App();

  // ---- bound methods owned by the application core ----
  std::string Greet(const std::string& name);

  // ---- internal operations ----
  // Creates each manager that is still missing; calling it again changes nothing.
  void initManagers();
  // Marks the application as existing (events flow from now on) and attaches the shell,
  // which is null in headless mode.
  void setApplication(shell::Shell* shell);
  // The window's interface runtime reported ready (the tray starts once, later).
  void prepareWindow();
  // Another launch asked this one to show itself.
  void onSecondInstanceLaunch();
  // The shutdown hook: persist what must survive, stop background endpoints.
  void shutdown();
  // Lets the window close and asks the application to quit.
  void quit();
  // Makes the tray controller once (prepareWindow calls it).
  void initTray();
  // A notification was clicked: the window comes back from the tray, minimised or behind.
  void restoreForNotification();
  // The notification window's host, made (hidden) on first use; null without a window.
  shell::DesktopNotificationHost* ensureDesktopNotificationWindow();

  // Events reach every open page. Nothing happens before the application exists. The name
  // is checked against the event catalogue (events_catalogue.h) when this compiles.
  template <typename... Values>
  void emitEvent(events::EventName name, Values&&... values) {
    if (!app_ready_.load(std::memory_order_acquire)) return;
    events.emit(name.view(),
                std::vector<nlohmann::json>{nlohmann::json(std::forward<Values>(values))...});
  }
  // An event whose name a module built at run time (a catalogue prefix and an id). A name
  // the catalogue does not cover is logged and not sent.
  void emitModuleEvent(std::string_view name, const nlohmann::json& value);
  // The same with the value already written as JSON text by JsonOut (util/json_out.h), for
  // events sent by the thousand (one per queried server): the frame emitModuleEvent sends
  // for that value, without building its tree.
  void emitModuleEventJson(std::string_view name, std::string_view json_text);

  // Dialogs, owned by the main window. Cancel → empty result.
  Result<std::string> openFile(const std::string& title, const std::vector<shell::FileFilter>& filters);
  Result<std::vector<std::string>> openFiles(const std::string& title, const std::vector<shell::FileFilter>& filters);
  Result<std::string> openDirectory(const std::string& title);

  shell::Shell* shell() const { return shell_.load(std::memory_order_acquire); }

  bridge::MethodTable methods;
  bridge::EventHub events;
  std::unique_ptr<api::AuthManager> auth;         // login session (initManagers)
  std::unique_ptr<quivlet::history::Store> history;  // connection history (initManagers)
  std::unique_ptr<download::Manager> downloads;       // download manager (initManagers)
  std::unique_ptr<addons::Manager> addonManager;     // add-on catalogue and its cache (initManagers)
  std::shared_ptr<desktop::FileManagerOpener> fileManager;    // folder opener; null: the desktop's
  std::shared_ptr<steam::Launcher> launcher;  // URLs, programs, process list; null: the system's
  std::atomic<shell::TrayControl*> tray{nullptr};  // tray controller (owned by the shell); null: none
  std::atomic<std::shared_ptr<const shell::TrayMenuState>> trayMenu;  // last synced tray menu
  std::atomic<shell::DesktopNotificationHost*> notifWin{nullptr};       // notification window host
  std::atomic<bool> stopping{false};  // set once shutdown begins: long jobs stop early

 private:
  std::atomic<bool> app_ready_{false};
  std::atomic<shell::Shell*> shell_{nullptr};
  std::mutex init_mu_;
  std::once_flag tray_once_;
  std::mutex notif_mu_;  // makes the notification window once
  std::unique_ptr<shell::DesktopNotificationHost> notif_host_;
};

// Fills app.methods with every bound method.
void register_methods(App& app);

}  // namespace quivlet::app
