/*
 * Tray and desktop notification methods that use the App's atomically held tray, tray menu and
 * notification window. The tray and window pointers are loaded on each call, and each step checks
 * that they exist and are still open. Notifications are pushed through the host that the app
 * creates on demand, and the notification: events report what happens to them.
 */
#include "app/app_tray.h"

#include <chrono>

#include "app/app.h"

namespace quivlet::app {

void CloseToTray(App& app) {
  shell::TrayControl* t = app.tray.load();
  // Without a tray, or with a tray that has closed, closing the window quits the app instead of
  // hiding it.
  if (!t || t->closed()) return QuitApp(app);
  t->post_hide();
}

void QuitApp(App& app) { app.quit(); }

void RefreshWindowShape(App& app) {
  if (shell::Shell* s = app.shell()) s->refresh_window_shape();
}

void SyncTrayMenu(App& app, const shell::TrayMenuState& state) {
  // The stored snapshot gets item copies from cloneTrayMenuItems, which takes the Ready flag. A
  // live tray is then asked to close its open menu.
  auto kept = std::make_shared<shell::TrayMenuState>(state);
  kept->Items = shell::cloneTrayMenuItems(state.Items, state.Ready);
  app.trayMenu.store(std::move(kept));
  if (shell::TrayControl* t = app.tray.load(); t && !t->closed()) t->post_close_menu();
}

void PushDesktopNotification(App& app, const shell::NotificationPayload& payload) {
  // A notification is dropped with no report when there is no shell or its title is empty.
  if (!app.shell() || payload.Title.empty()) return;
  shell::DesktopNotificationHost* host = app.ensureDesktopNotificationWindow();
  if (!host) return;
  shell::NotificationPayload p = payload;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  // Missing fields are filled from the current time, given in nanoseconds since the epoch.
  shell::fillNotificationDefaults(p, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  // The incoming event is sent only when the host accepts the notification.
  if (host->push(p)) app.emitEvent("notification:incoming", p);
}

std::vector<shell::NotificationPayload> DesktopNotificationReady(App& app) {
  shell::DesktopNotificationHost* host = app.notifWin.load();
  // With no notification window there are no notifications, so the list is empty.
  return host ? host->ready() : std::vector<shell::NotificationPayload>{};
}

void ResizeDesktopNotification(App& app, int height) {
  if (shell::DesktopNotificationHost* host = app.notifWin.load()) host->resize(height);
}

void HideDesktopNotification(App& app) {
  if (shell::DesktopNotificationHost* host = app.notifWin.load()) host->hide();
}

void OpenNotificationTarget(App& app, const std::string& target) {
  if (target.empty()) return;
  // An empty target is ignored; otherwise the window is restored before the navigate event is
  // sent.
  app.restoreForNotification();
  app.emitEvent("notification:navigate", nlohmann::json{{"target", target}});
}

void NotifyDesktopNotificationDismissed(App& app, const std::string& id) {
  if (id.empty()) return;
  app.emitEvent("notification:dismissed", nlohmann::json{{"id", id}});
}

}  // namespace quivlet::app
