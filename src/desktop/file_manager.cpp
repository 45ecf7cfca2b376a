/*
 * Opens the desktop's file manager on a folder, or on the folder holding a file. SystemFileManager
 * makes the path absolute and normalized, then checks whether the session bus has
 * org.freedesktop.FileManager1 owned or activatable; if so it sends ShowFolders or ShowItems with
 * a URI from file_uri and does not wait for a reply, otherwise it spawns xdg-open and reports only
 * whether that process started. system_file_manager hands out one shared instance.
 * RecordingFileManagerOpener stands in for tests and logs each call under a mutex.
 */
#include "desktop/file_manager.h"

#include <gio/gio.h>

#include <filesystem>

#include "util/log.h"

namespace quivlet::desktop {

namespace {

constexpr char kName[] = "org.freedesktop.FileManager1";
constexpr char kPath[] = "/org/freedesktop/FileManager1";

// Whether the bus has the name now or can start a service for it.
bool nameAvailable(GDBusConnection* bus) {
  // Each query has a 2000 ms limit; a failed or unanswered query yields null and counts as not
  // found.
  auto ask = [&](const char* method, GVariant* args) -> GVariant* {
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, args, nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  };
  bool found = false;
  if (GVariant* r = ask("NameHasOwner", g_variant_new("(s)", kName))) {
    gboolean owned = FALSE;
    g_variant_get(r, "(b)", &owned);
    g_variant_unref(r);
    found = owned;
  }
  // An unowned name still counts when the bus could start a service for it.
  if (!found) {
    if (GVariant* r = ask("ListActivatableNames", nullptr)) {
      GVariantIter* it = nullptr;
      g_variant_get(r, "(as)", &it);
      const gchar* name = nullptr;
      while (g_variant_iter_loop(it, "&s", &name))
        if (g_strcmp0(name, kName) == 0) found = true;
      g_variant_iter_free(it);
      g_variant_unref(r);
    }
  }
  return found;
}

bool askFileManager(const char* method, const std::string& path) {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    g_clear_error(&err);
    return false;
  }
  // True means the request was sent, not that the file manager showed anything, so xdg-open is
  // skipped even if it later fails.
  bool ok = nameAvailable(bus);
  if (ok) {
    // The ^as format reads a null-terminated C string array, hence the second null slot; the empty
    // string fills the call's second argument.
    const gchar* uris[] = {nullptr, nullptr};
    std::string uri = file_uri(path);
    uris[0] = uri.c_str();
    // No reply is awaited: activating a file manager can take seconds.
    g_dbus_connection_call(bus, kName, kPath, kName, method, g_variant_new("(^ass)", uris, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    // Pushes the queued message out before the connection reference is dropped.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
  g_object_unref(bus);
  return ok;
}

Result<> xdgOpen(const std::string& folder) {
  const gchar* argv[] = {"xdg-open", folder.c_str(), nullptr};
  GError* err = nullptr;
  // Without DO_NOT_REAP the child is started through an intermediate process, so nothing
  // is left to wait for.
  if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, nullptr, &err)) {
    std::string message = err ? err->message : "cannot start xdg-open";
    g_clear_error(&err);
    return fail(message);
  }
  return {};
}

class SystemFileManager final : public FileManagerOpener {
 public:
  Result<> showFolder(const std::string& path) override {
    // For example "docs/../a" run from /home/u becomes "/home/u/a".
    std::string abs = std::filesystem::absolute(path).lexically_normal().string();
    if (askFileManager("ShowFolders", abs)) return {};
    return xdgOpen(abs);
  }
  Result<> showItem(const std::string& path) override {
    std::string abs = std::filesystem::absolute(path).lexically_normal().string();
    if (askFileManager("ShowItems", abs)) return {};
    // xdg-open cannot select a file, so it gets the parent folder: "/home/u/x.txt" opens
    // "/home/u".
    return xdgOpen(std::filesystem::path(abs).parent_path().string());
  }
};

}  // namespace

std::shared_ptr<FileManagerOpener> system_file_manager() {
  // Created once on first use; every caller shares this object.
  static auto opener = std::make_shared<SystemFileManager>();
  return opener;
}

std::string file_uri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    // Unreserved bytes and "/" pass through; every other byte, including each byte of a multibyte
    // character, becomes %XX.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

Result<> RecordingFileManagerOpener::showFolder(const std::string& path) {
  std::lock_guard lk(mu_);
  // The call is recorded before the failure check, so failed calls are logged too.
  calls_.push_back({"folder", path});
  // An empty failure_ means success.
  if (!failure_.empty()) return fail(failure_);
  return {};
}

Result<> RecordingFileManagerOpener::showItem(const std::string& path) {
  std::lock_guard lk(mu_);
  calls_.push_back({"item", path});
  if (!failure_.empty()) return fail(failure_);
  return {};
}

std::vector<RecordingFileManagerOpener::Call> RecordingFileManagerOpener::calls() const {
  std::lock_guard lk(mu_);
  return calls_;
}

void RecordingFileManagerOpener::failWith(std::string message) {
  std::lock_guard lk(mu_);
  failure_ = std::move(message);
}

}  // namespace quivlet::desktop
