#include "app/app_tray.h"

#include <chrono>

#include "app/app.h"

namespace quivlet {

void CloseToTray(App& app) {
  TrayControl* t = app.tray.load();
  if (!t || t->closed()) return QuitApp(app);
  t->post_hide();
}

void QuitApp(App& app) { app.quit(); }

void RefreshWindowShape(App& app) {
  if (Shell* s = app.shell()) s->refresh_window_shape();
}

void SyncTrayMenu(App& app, const TrayMenuState& state) {
  auto kept = std::make_shared<TrayMenuState>(state);
  kept->Items = cloneTrayMenuItems(state.Items, state.Ready);
  app.trayMenu.store(std::move(kept));
  if (TrayControl* t = app.tray.load(); t && !t->closed()) t->post_close_menu();
}

void PushDesktopNotification(App& app, const NotificationPayload& payload) {
  if (!app.shell() || payload.Title.empty()) return;
  DesktopNotificationHost* host = app.ensureDesktopNotificationWindow();
  if (!host) return;
  NotificationPayload p = payload;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  fillNotificationDefaults(p, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  if (host->push(p)) app.emitEvent("notification:incoming", p);
}

std::vector<NotificationPayload> DesktopNotificationReady(App& app) {
  DesktopNotificationHost* host = app.notifWin.load();
  return host ? host->ready() : std::vector<NotificationPayload>{};
}

void ResizeDesktopNotification(App& app, int height) {
  if (DesktopNotificationHost* host = app.notifWin.load()) host->resize(height);
}

void HideDesktopNotification(App& app) {
  if (DesktopNotificationHost* host = app.notifWin.load()) host->hide();
}

void OpenNotificationTarget(App& app, const std::string& target) {
  if (target.empty()) return;
  app.restoreForNotification();
  app.emitEvent("notification:navigate", nlohmann::json{{"target", target}});
}

void NotifyDesktopNotificationDismissed(App& app, const std::string& id) {
  if (id.empty()) return;
  app.emitEvent("notification:dismissed", nlohmann::json{{"id", id}});
}

}  // namespace quivlet
