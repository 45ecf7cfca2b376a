// Bound methods of the tray and the desktop notification window (shell/tray.h,
// shell/notification_host.h). Without a tray (headless mode, or no window yet) CloseToTray
// quits; without a notification window the notification methods do nothing.
#pragma once

#include <string>
#include <vector>

#include "shell/notification_host.h"
#include "shell/tray_menu_state.h"

namespace quivlet::app {

class App;

void CloseToTray(App& app);
void QuitApp(App& app);
void RefreshWindowShape(App& app);
void SyncTrayMenu(App& app, const shell::TrayMenuState& state);

void PushDesktopNotification(App& app, const shell::NotificationPayload& payload);
std::vector<shell::NotificationPayload> DesktopNotificationReady(App& app);
void ResizeDesktopNotification(App& app, int height);
void HideDesktopNotification(App& app);
void OpenNotificationTarget(App& app, const std::string& target);
void NotifyDesktopNotificationDismissed(App& app, const std::string& id);

}  // namespace quivlet::app
