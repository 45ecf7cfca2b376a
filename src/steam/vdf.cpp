#include "vdf.h"  // by relative name: the fuzz target builds this file on its own

#include <map>
#include <utility>

namespace quivlet::steam {

namespace {

// Steam's files nest about ten levels deep; anything past this is not a Steam file, and
// stopping there keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 256;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void vdfParser::skipBlanks() {
  while (pos < text.size() && isBlank(text[pos])) ++pos;
}

void vdfParser::fail() {
  if (!failed) {
    failed = true;
    failedAt = pos;
  }
}

// Reads one quoted string at pos (after blanks). On failure nothing is consumed when the
// byte is not a quote; a string the text ends inside leaves pos where it started too.
bool vdfParser::readString(std::string& out, size_t& start, size_t& end) {
  skipBlanks();
  if (pos >= text.size() || text[pos] != '"') return false;
  size_t i = pos + 1;
  out.clear();
  while (i < text.size()) {
    char c = text[i];
    if (c == '"') {
      start = pos + 1;
      end = i;
      pos = i + 1;
      return true;
    }
    if (c == '\\' && i + 1 < text.size()) {
      char n = text[i + 1];
      switch (n) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        default:
          out.push_back('\\');
          out.push_back(n);
      }
      i += 2;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  return false;
}

std::vector<vdfNode> vdfParser::parseList(int depth) {
  std::vector<vdfNode> nodes;
  while (!failed) {
    skipBlanks();
    if (pos >= text.size() || text[pos] == '}') break;
    vdfNode node;
    size_t s = 0, e = 0;
    if (!readString(node.key, s, e)) {
      fail();
      break;
    }
    skipBlanks();
    if (pos < text.size() && text[pos] == '{') {
      if (depth >= kMaxDepth) {
        fail();
        break;
      }
      node.openBrace = static_cast<int64_t>(pos);
      ++pos;
      node.children = parseList(depth + 1);
      if (!failed) {
        skipBlanks();
        if (pos < text.size() && text[pos] == '}') ++pos;
        else unclosedBlock = true;
      }
      nodes.push_back(std::move(node));
      continue;
    }
    if (!readString(node.value, s, e)) {
      fail();
      break;
    }
    node.valueStart = static_cast<int64_t>(s);
    node.valueEnd = static_cast<int64_t>(e);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

std::vector<vdfNode> vdfParser::parseNodes() {
  pos = 0;
  failed = false;
  failedAt = 0;
  unclosedBlock = false;
  return parseList(0);
}

bool vdfParser::complete() const {
  if (failed || unclosedBlock) return false;
  size_t i = pos;
  while (i < text.size() && isBlank(text[i])) ++i;
  return i == text.size();
}

std::vector<vdfNode> parseVDF(std::string_view text) { return vdfParser(text).parseNodes(); }

namespace {

// The search for keys[from..] among a list depends only on the list and `from`, and a
// list is reached again through every matching ancestor; remembering the answers keeps
// deeply nested files of repeated keys linear instead of combinatorial.
struct ChainSearch {
  const std::vector<std::string>& keys;
  std::map<std::pair<const std::vector<vdfNode>*, size_t>, const vdfNode*> memo;

  const vdfNode* find(const std::vector<vdfNode>& nodes, size_t from) {
    auto key = std::make_pair(&nodes, from);
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    const vdfNode* hit = search(nodes, from);
    memo.emplace(key, hit);
    return hit;
  }

  const vdfNode* search(const std::vector<vdfNode>& nodes, size_t from) {
    for (const vdfNode& n : nodes) {
      if (n.key != keys[from]) continue;
      if (from + 1 == keys.size()) return &n;
      if (const vdfNode* hit = find(n.children, from + 1)) return hit;
    }
    for (const vdfNode& n : nodes) {
      if (const vdfNode* hit = find(n.children, from)) return hit;
    }
    return nullptr;
  }
};

}  // namespace

const vdfNode* findBySuffix(const std::vector<vdfNode>& nodes, const std::vector<std::string>& keys) {
  if (keys.empty()) return nullptr;
  ChainSearch search{keys, {}};
  return search.find(nodes, 0);
}

const vdfNode* childByKey(const std::vector<vdfNode>& nodes, std::string_view key) {
  for (const vdfNode& n : nodes)
    if (n.key == key) return &n;
  return nullptr;
}

std::string escapeVDFValue(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace quivlet::steam
