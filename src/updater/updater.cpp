/*
 * Checks for and installs a newer build of the running program. CheckUpdate compares the fetched
 * version record with the current version. DoUpdate downloads the build beside the executable as
 * .new, verifies its SHA-256, swaps it in through .old and hands over to it, undoing the renames
 * when a step fails. All file and process work goes through UpdateEnv, and CleanOldBinary removes
 * the .old copy.
 */
#include "updater/updater.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "util/file_writer.h"
#include "util/hash.h"
#include "util/log.h"
#include "util/settings.h"

namespace quivlet::updater {

namespace {

constexpr char kConnectionError[] = "连接错误";
constexpr auto kRecordTimeout = std::chrono::seconds(10);
constexpr auto kDownloadTimeout = std::chrono::seconds(300);

// The record's text fields; a present field of another type is a decoding error.
Result<std::string> text_field(const nlohmann::json& j, const char* key) {
  // A missing or null field becomes an empty string. Any other non-string type is an error naming
  // the field.
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::string();
  if (!it->is_string())
    return fail(fmt::format("json: cannot unmarshal {} into field \"{}\" of type string",
                            it->type_name(), key));
  return it->get<std::string>();
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The leading decimal integer of a part; 0 when it does not start with a digit.
int leading_number(std::string_view part) {
  long long n = 0;
  for (char c : part) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > 1000000000) break;  // far beyond any real version; keeps the sum in range
  }
  return static_cast<int>(n);
}

}  // namespace

// An executable in a folder it cannot write to counts as package-managed. Otherwise only paths
// under /usr/ outside /usr/local/ count: /usr/bin/x does, while /usr/local/bin/x and /opt/x do
// not.
bool isPackageManagedInstall(std::string_view exe, bool folderWritable) {
  if (!folderWritable) return true;
  return exe.starts_with("/usr/") && !exe.starts_with("/usr/local/");
}

int compareVersions(std::string_view a, std::string_view b) {
  auto parts = [](std::string_view v) {
    if (v.starts_with("v")) v.remove_prefix(1);
    std::array<int, 3> out{0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      size_t dot = i < 2 ? v.find('.') : std::string_view::npos;  // the third keeps the rest
      out[i] = leading_number(v.substr(0, dot));
      if (dot == std::string_view::npos) break;
      v.remove_prefix(dot + 1);
    }
    return out;
  };
  auto x = parts(a), y = parts(b);
  for (int i = 0; i < 3; ++i)
    if (x[i] != y[i]) return x[i] - y[i];
  return 0;
}

Result<RemoteVersion> fetchRemoteVersion(const UpdateEnv& env) {
  net::HttpRequest req;
  req.url = env.recordURL;
  req.timeout = kRecordTimeout;
  auto res = env.transport->send(req);
  // Every transport failure and every status other than 200 collapse into the same connection
  // error.
  if (!res || res->status != 200) return fail(kConnectionError);
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(res->body);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  if (!j.is_object())
    return fail(fmt::format("json: cannot unmarshal {} into a version record", j.type_name()));
  RemoteVersion v;
  for (auto [field, key] : {std::pair{&v.Version, "version"}, std::pair{&v.URL, "url"},
                            std::pair{&v.SHA256, "sha256"}, std::pair{&v.Notes, "notes"}}) {
    auto t = text_field(j, key);
    if (!t) return std::unexpected(t.error());
    *field = std::move(*t);
  }
  return v;
}

Result<void> downloadFile(net::HttpTransport& transport, const std::string& url,
                          const std::string& path) {
  net::HttpRequest req;
  req.url = url;
  req.timeout = kDownloadTimeout;
  std::optional<util::AtomicFileWriter> file;
  std::string write_error;
  // Refusing an answer other than 200 stops the transfer before any file is created. The reset
  // drops a writer left from an earlier call before a new one is opened.
  req.on_response = [&](int status, const net::Headers&) {
    if (status != 200) return false;
    // Executable bits: the file is started right after it is put in place.
    util::WriteOptions o;
    o.mode = 0777;
    o.make_parents = false;
    file.reset();
    auto opened = util::AtomicFileWriter::open(path, o);
    if (!opened) {
      write_error = opened.error().message;
      return false;
    }
    file.emplace(std::move(*opened));
    return true;
  };
  req.on_body = [&](std::string_view chunk) {
    if (auto w = file->append(chunk); !w) {
      write_error = w.error().message;
      return false;
    }
    return true;
  };
  auto res = transport.send(req);
  // Only a whole answer takes the file's place; anything else leaves no file behind.
  if (file && write_error.empty() && res && res->status == 200) {
    if (auto c = file->commit(); !c) write_error = c.error().message;
  }
  // A write or commit failure is reported ahead of the transport's own error, because that failure
  // is what stopped the transfer.
  if (!write_error.empty()) return fail(write_error);
  if (!res) {
    // A body cut short is a copy error; everything before the answer is a connection error.
    if (res.error().kind == net::HttpFailure::kRead ||
        res.error().kind == net::HttpFailure::kStalled)
      return fail(res.error().message);
    return fail(kConnectionError);
  }
  if (res->status != 200) return fail(kConnectionError);
  return {};
}

Result<std::string> fileSHA256(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("open {}: {}", path, std::strerror(errno)));
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::array<char, 65536> buf;
  // read sets failbit at end of file after gcount already holds the last partial chunk, so the
  // loop ends with every byte hashed. bad() then tells a read error apart from a normal end.
  while (in) {
    in.read(buf.data(), buf.size());
    if (in.gcount() > 0) EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(in.gcount()));
  }
  bool bad = in.bad();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // The context is finalised and freed before the error check, so both paths release it.
  EVP_DigestFinal_ex(ctx, md, &len);
  EVP_MD_CTX_free(ctx);
  if (bad) return fail(fmt::format("read {}: input/output error", path));
  return util::hex_lower(md, len);
}

Result<UpdateInfo> CheckUpdate(const UpdateEnv& env) {
  auto remote = fetchRemoteVersion(env);
  if (!remote) return fail_wrap("检查更新失败: ", remote.error());
  UpdateInfo info;
  info.HasUpdate = compareVersions(remote->Version, env.currentVersion) > 0;
  info.CurrentVersion = env.currentVersion;
  info.RemoteVersion = remote->Version;
  info.Notes = remote->Notes;
  // PackageManaged is set only when the hook exists and the executable path is found. It is judged
  // on the path with links resolved.
  if (env.packageManaged) {
    if (auto found = env.executablePath())
      info.PackageManaged = env.packageManaged(env.resolveLinks(*found));
  }
  return info;
}

Result<void> DoUpdate(const UpdateEnv& env) {
  auto remote = fetchRemoteVersion(env);
  if (!remote) return fail_wrap("获取版本信息失败: ", remote.error());
  if (compareVersions(remote->Version, env.currentVersion) <= 0) return fail("当前已是最新版本");

  auto found = env.executablePath();
  if (!found) return fail_wrap("获取当前程序路径失败: ", found.error());
  // Links are resolved so that the real file is replaced. For /opt/x/app, the download goes to
  // /opt/x/app.new and the running copy moves to /opt/x/app.old.
  const std::string exe = env.resolveLinks(*found);
  const std::string fresh = exe + ".new";
  const std::string old = exe + ".old";
  if (env.packageManaged && env.packageManaged(exe))
    return fail(fmt::format(kPackageManagedMessage, remote->Version));

  if (auto d = downloadFile(*env.transport, remote->URL, fresh); !d) {
    env.remove(fresh);
    return fail_wrap("下载失败: ", d.error());
  }
  auto digest = fileSHA256(fresh);
  if (!digest) {
    env.remove(fresh);
    return fail_wrap("校验失败: ", digest.error());
  }
  // Hex case is ignored, so an upper-case digest in the record still matches.
  if (lower(*digest) != lower(remote->SHA256)) {
    env.remove(fresh);
    return fail(fmt::format("文件校验不通过，期望 {} 实际 {}", remote->SHA256, *digest));
  }

  // An .old file left by an earlier update is removed first, so the rename below has a free name.
  env.remove(old);
  if (auto r = env.rename(exe, old); !r) {
    env.remove(fresh);
    return fail_wrap("替换旧版本失败: ", r.error());
  }
  // If the new file cannot take the name, the previous executable is renamed back so that a
  // program stays installed.
  if (auto r = env.rename(fresh, exe); !r) {
    if (auto back = env.rename(old, exe); !back)
      util::logf("[updater] could not put the running executable back: {}", back.error().message);
    return fail_wrap("安装新版本失败: ", r.error());
  }
  util::logf("[updater] starting version {}", remote->Version);
  // If the hand-over fails, both renames are undone: the new build goes back to .new and the old
  // one back to its name.
  if (auto r = env.replaceProcess(exe); !r) {
    auto a = env.rename(exe, fresh);
    auto b = env.rename(old, exe);
    if (!a || !b) util::logf("[updater] could not restore the previous executable");
    return fail_wrap("启动新版本失败: ", r.error());
  }
  // Reached only when replaceProcess returned success; this ends the current process.
  env.exitProcess();
  return {};
}

// Removes the .old copy beside the resolved executable. Nothing is done when the path cannot be
// found.
void CleanOldBinary(const UpdateEnv& env) {
  auto found = env.executablePath();
  if (!found) return;
  env.remove(env.resolveLinks(*found) + ".old");
}

void CleanOldBinary() { CleanOldBinary(systemEnv()); }

}  // namespace quivlet::updater
