/*
 * Reads and rewrites the LaunchOptions value of app 550 in a Steam localconfig text. Reading
 * parses the file and walks to the app node. Writing splices the new escaped value in by the byte
 * offsets the parser recorded, so every other byte stays as it was, then passes the text to an
 * atomic write that keeps a backup. Writing is refused unless the parser understood the text to
 * its end.
 */
#include "steam/launch_options.h"

#include "util/files.h"

namespace quivlet::steam {

namespace fs = std::filesystem;

namespace {

constexpr char kAppNotFound[] =
    "未在 Steam 配置里找到求生之路 2（appid 550）的节点，为避免破坏配置已放弃写入";
constexpr char kBadStructure[] = "Steam 配置里的 appid 550 节点结构异常，已放弃写入";
constexpr char kNotUnderstood[] =
    "Steam 配置文件格式异常，无法完整读取，为避免破坏配置已放弃写入";

}  // namespace

// The exact top-level chain is tried first; the suffix search at any depth runs only when some
// link of that chain is missing, so a well-formed file never yields a nested look-alike.
const vdfNode* findAppNode(const std::vector<vdfNode>& nodes, std::string_view appid) {
  const std::vector<std::string> chain = {"UserLocalConfigStore", "Software", "Valve",
                                          "Steam", "apps", std::string(appid)};
  const std::vector<vdfNode>* level = &nodes;
  const vdfNode* node = nullptr;
  for (const std::string& key : chain) {
    node = childByKey(*level, key);
    if (!node) break;
    level = &node->children;
  }
  if (node) return node;
  return findBySuffix(nodes, {"Valve", "Steam", "apps", std::string(appid)});
}

Result<std::string> readLaunchOptionsFrom(const fs::path& file) {
  auto text = util::read_file(file);
  if (!text) return fail_wrap("读取 Steam 配置失败：", text.error());
  // Completeness is not checked here: a partial parse still gives the nodes read before the
  // failure, so reading is lenient where writing refuses.
  std::vector<vdfNode> nodes = parseVDF(*text);
  const vdfNode* app = findAppNode(nodes, "550");
  // A missing app node reads the same as unset options.
  if (!app) return std::string();
  const vdfNode* opts = childByKey(app->children, "LaunchOptions");
  return opts ? opts->value : std::string();
}

Result<std::string> spliceLaunchOptions(std::string_view text, std::string_view appid,
                                        std::string_view options) {
  vdfParser parser(text);
  std::vector<vdfNode> nodes = parser.parseNodes();
  // Entries after a failure are unknown: writing could duplicate a key Steam already has
  // or build on a truncated file.
  if (!parser.complete()) return fail(kNotUnderstood);
  const vdfNode* app = findAppNode(nodes, appid);
  if (!app) return fail(kAppNotFound);

  const std::string escaped = escapeVDFValue(options);
  if (const vdfNode* opts = childByKey(app->children, "LaunchOptions")) {
    // A block has no value offsets to replace.
    if (opts->isBlock()) return fail(kBadStructure);
    std::string out;
    out.reserve(text.size() + escaped.size());
    // The offsets lie inside the quotes, so the quotes stay: in "LaunchOptions"\t\t"-novid" the
    // value spans 18 to 24, and "-x" gives bytes 0..17, then -x, then the closing quote onward.
    out.append(text.substr(0, static_cast<size_t>(opts->valueStart)));
    out.append(escaped);
    out.append(text.substr(static_cast<size_t>(opts->valueEnd)));
    return out;
  }
  // A plain-string app node has no brace to insert after.
  if (!app->isBlock()) return fail(kBadStructure);

  const size_t brace = static_cast<size_t>(app->openBrace);
  // The line ending follows the file's first CRLF, if there is one.
  const std::string_view eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  // The new entry copies the brace line's indentation plus one tab; a brace after five tabs gives
  // six.
  size_t lineStart = text.rfind('\n', brace);
  lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
  size_t indentEnd = lineStart;
  while (indentEnd < brace && (text[indentEnd] == '\t' || text[indentEnd] == ' ')) ++indentEnd;

  std::string out;
  out.reserve(text.size() + escaped.size() + 64);
  out.append(text.substr(0, brace + 1));
  out.append(eol);
  out.append(text.substr(lineStart, indentEnd - lineStart));
  out.append("\t\"LaunchOptions\"\t\t\"");
  out.append(escaped);
  out.append("\"");
  out.append(text.substr(brace + 1));
  return out;
}

Result<> writeLaunchOptionsTo(const fs::path& file, std::string_view options) {
  auto text = util::read_file(file);
  if (!text) return fail_wrap("读取 Steam 配置失败：", text.error());
  auto edited = spliceLaunchOptions(*text, "550", options);
  if (!edited) return std::unexpected(edited.error());

  // The previous file is kept as ".ovnq.bak" first; the new one replaces it only when whole.
  util::WriteOptions o;
  o.make_parents = false;
  o.temp_suffix = ".ovnq.tmp";
  o.backup_suffix = ".ovnq.bak";
  o.sync_folder = true;
  auto r = util::write_file_atomic(file, *edited, o);
  if (r) return {};
  // The write's error kind picks the message's prefix; the cause is kept wrapped.
  switch (r.error().kind) {
    case ErrorKind::kBackupFailed: return fail_wrap("备份 Steam 配置失败，已放弃写入：", r.error());
    case ErrorKind::kReplaceFailed: return fail_wrap("替换 Steam 配置失败：", r.error());
    default: return fail_wrap("写入 Steam 配置失败：", r.error());
  }
}

}  // namespace quivlet::steam
