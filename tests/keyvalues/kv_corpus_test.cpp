// Real KeyValues files from another project (read in place from the shared corpus):
// every file parses or fails cleanly, offsets survive identity and replacement edits byte
// for byte, and the values agree with Debian's python3-vdf on files without conditionals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "gamefiles/keyvalues/keyvalues.h"
#include "keyvalues/kv_dump.h"
#include "support/files.h"

namespace quivlet {
namespace {

namespace fs = std::filesystem;
using kvtest::forEachNode;

const fs::path kCorpus = fs::path(QUIVLET_CORPUS_DIR) / "keyvalues" / "valvekeyvalue";

using testing_support::slurp;

std::vector<fs::path> corpusFiles() {
  std::vector<fs::path> out;
  if (!fs::is_directory(kCorpus)) return out;
  for (const auto& e : fs::directory_iterator(kCorpus))
    if (e.path().extension() == ".vdf") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

#define SKIP_WITHOUT_CORPUS()                                                        \
  if (corpusFiles().empty()) GTEST_SKIP() << "corpus folder missing: " << kCorpus

// Files that stop early, as the other project's tests expect them to.
const std::map<std::string, std::string> kFailing = {
    {"partial_noclose.vdf", "块 \"abc\" 未闭合"},
    {"partial_nodata.vdf", "块 \"abc\" 未闭合"},
    {"partial_novalue.vdf", "块 \"abc\" 未闭合"},
    {"partial_opening_key.vdf", "引号未闭合"},
    {"partial_opening_value.vdf", "引号未闭合"},
    {"partial_partialkey.vdf", "引号未闭合"},
    {"partial_partialvalue.vdf", "引号未闭合"},
    {"partialname.vdf", "引号未闭合"},
    {"quoteonly.vdf", "引号未闭合"},
    {"invalid_zerobracerepeated.vdf", "块 \"0\" 未闭合"},
    {"escaped_backslash_single_slash.vdf", "引号未闭合"},  // "..\output\" escapes its quote
};

TEST(KeyValuesCorpus, EveryFileParsesOrFailsAsExpected) {
  SKIP_WITHOUT_CORPUS();
  int parsed = 0;
  for (const fs::path& p : corpusFiles()) {
    std::string text = slurp(p);
    auto r = keyvalues::parseKV(text);
    auto it = kFailing.find(p.filename().string());
    if (it != kFailing.end()) {
      ASSERT_FALSE(r) << p.filename();
      EXPECT_EQ(r.error().Msg, it->second) << p.filename();
      EXPECT_LE(r.error().Pos, static_cast<int64_t>(text.size()));
      continue;
    }
    ASSERT_TRUE(r) << p.filename() << ": " << r.error().text();
    ++parsed;
  }
  EXPECT_GE(parsed, 60);
}

TEST(KeyValuesCorpus, KnownValues) {
  SKIP_WITHOUT_CORPUS();
  auto r = keyvalues::parseKV(slurp(kCorpus / "escaped_backslash.vdf"));
  ASSERT_TRUE(r);
  const keyvalues::kvNode* tc = r->Child("test case");
  ASSERT_TRUE(tc);
  EXPECT_EQ(tc->ValueOf("key"), "back\\slash");
  EXPECT_EQ(tc->ValueOf("edge case"), "this is fun\\");

  auto s = keyvalues::parseKV(slurp(kCorpus / "steam_440.vdf"));
  ASSERT_TRUE(s);
  const keyvalues::kvNode* common = s->Children.at(0).Child("common");
  ASSERT_TRUE(common);
  EXPECT_EQ(common->ValueOf("name"), "Team Fortress 2");
  EXPECT_EQ(common->Child("languages")->ValueOf("SCHINESE"), "1");

  auto c = keyvalues::parseKV(slurp(kCorpus / "conditional_between_key_and_value.vdf"));
  ASSERT_TRUE(c);
  // The condition sits where a value is expected: it is read as the value.
  EXPECT_EQ(c->Children.at(0).ValueOf("operating system"), "[$WIN32]");
}

// For each file that parses: (1) no edits give the same bytes; (2) replacing every value
// range with its own bytes gives the same bytes (ranges are in order and disjoint);
// (3) writing every value back through setValueEdit and parsing again gives the same
// keys and values; (4) setting every value to a marker changes nothing outside the value
// ranges.
TEST(KeyValuesCorpus, RoundTripsAreByteExact) {
  SKIP_WITHOUT_CORPUS();
  for (const fs::path& p : corpusFiles()) {
    SCOPED_TRACE(p.filename().string());
    std::string text = slurp(p);
    auto r = keyvalues::parseKV(text);
    if (!r) continue;
    auto same = keyvalues::applyKVEdits(text, {});
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, text);

    std::vector<keyvalues::kvEdit> identity, rewrite, marker;
    std::string outside;  // the text with every value range (quotes included) cut out
    int64_t at = 0;
    forEachNode(*r, [&](const keyvalues::kvNode& n) {
      if (!n.HasValue) return;
      identity.push_back({n.ValStart, n.ValEnd,
                          text.substr(static_cast<size_t>(n.ValStart),
                                      static_cast<size_t>(n.ValEnd - n.ValStart))});
      rewrite.push_back(keyvalues::toEdit(keyvalues::setValueEdit(&n, n.Value)));
      keyvalues::kvValueEdit m = keyvalues::setValueEdit(&n, "M\"\\");
      marker.push_back(keyvalues::toEdit(m));
      outside += text.substr(static_cast<size_t>(at), static_cast<size_t>(m.start - at));
      at = m.end;
    });
    outside += text.substr(static_cast<size_t>(at));

    auto id = keyvalues::applyKVEdits(text, identity);
    ASSERT_TRUE(id) << id.error().message;
    EXPECT_EQ(*id, text);

    auto rw = keyvalues::applyKVEdits(text, rewrite);
    ASSERT_TRUE(rw) << rw.error().message;
    auto back = keyvalues::parseKV(*rw);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(kvtest::dumpTop(*back), kvtest::dumpTop(*r));

    auto mk = keyvalues::applyKVEdits(text, marker);
    ASSERT_TRUE(mk) << mk.error().message;
    auto mback = keyvalues::parseKV(*mk);
    ASSERT_TRUE(mback) << mback.error().text();
    std::string mOutside;
    int64_t mat = 0;
    forEachNode(*mback, [&](const keyvalues::kvNode& n) {
      if (!n.HasValue) return;
      EXPECT_EQ(n.Value, "M\"\\");
      mOutside += mk->substr(static_cast<size_t>(mat), static_cast<size_t>(n.ValStart - 1 - mat));
      mat = n.ValEnd + 1;
    });
    mOutside += mk->substr(static_cast<size_t>(mat));
    EXPECT_EQ(mOutside, outside);
  }
}

// ---- agreement with python3-vdf ----

std::string findVdfPython() {
  for (const char* py : {"/usr/bin/python3", "python3"}) {
    std::string cmd = std::string(py) + " -c 'import vdf' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) return py;
  }
  return "";
}

// Whether the file holds a '[' outside quoted strings: a conditional, which python3-vdf
// does not understand.
bool hasConditionals(std::string_view t) {
  bool inQuotes = false;
  for (size_t i = 0; i < t.size(); ++i) {
    if (inQuotes && t[i] == '\\') {
      ++i;
    } else if (t[i] == '"') {
      inQuotes = !inQuotes;
    } else if (!inQuotes && t[i] == '[') {
      return true;
    }
  }
  return false;
}

// Our unescaping rule applied to a raw quoted token.
std::string unescapeOurs(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
    out.push_back(raw[i]);
  }
  return out;
}

void compareWithPython(const std::string& text, const keyvalues::kvNode& block, const nlohmann::json& pairs,
                       const std::string& where) {
  ASSERT_EQ(block.Children.size(), pairs.size()) << where;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const keyvalues::kvNode& n = block.Children[i];
    std::string pyKey = pairs[i][0].get<std::string>();
    const nlohmann::json& pyVal = pairs[i][1];
    std::string here = where + "/" + n.Key;
    bool quotedKey = text[static_cast<size_t>(n.Start)] == '"';
    EXPECT_EQ(n.Key, quotedKey ? unescapeOurs(pyKey) : pyKey) << here;
    if (pyVal.is_string()) {
      ASSERT_TRUE(n.HasValue) << here;
      std::string raw = text.substr(static_cast<size_t>(n.ValStart),
                                    static_cast<size_t>(n.ValEnd - n.ValStart));
      EXPECT_EQ(raw, pyVal.get<std::string>()) << here;
      EXPECT_EQ(n.Value, n.Quoted ? unescapeOurs(raw) : raw) << here;
    } else {
      ASSERT_TRUE(n.IsBlock) << here;
      compareWithPython(text, n, pyVal, here);
    }
  }
}

TEST(KeyValuesCorpus, ValuesAgreeWithPythonVdf) {
  SKIP_WITHOUT_CORPUS();
  std::string py = findVdfPython();
  if (py.empty())
    GTEST_SKIP() << "python3-vdf is not installed (apt-get install python3-vdf); "
                    "the comparison with the independent reader did not run";
  const std::string script = std::string(QUIVLET_SOURCE_DIR) + "/tests/keyvalues/vdf_dump.py";
  std::string cmd = py + " '" + script + "'";
  for (const fs::path& p : corpusFiles()) cmd += " '" + p.string() + "'";
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_TRUE(f);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  int status = pclose(f);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "python3-vdf run failed";
  nlohmann::json theirs = nlohmann::json::parse(out);

  int compared = 0;
  for (const fs::path& p : corpusFiles()) {
    std::string name = p.filename().string();
    SCOPED_TRACE(name);
    std::string text = slurp(p);
    if (hasConditionals(text)) continue;
    auto ours = keyvalues::parseKV(text);
    // A lone slash is a token here (only "//" and "/*" start comments); python3-vdf drops
    // the rest of such a line. Those files are checked against our own rule instead.
    if (name.starts_with("comment_singleline_singleslash")) {
      ASSERT_TRUE(ours);
      EXPECT_EQ(ours->Children.at(0).ValueOf("/"), "Traditional");
      EXPECT_EQ(ours->Children.at(0).ValueOf("foo"), "bar");
      continue;
    }
    const nlohmann::json& pairs = theirs.at(name);
    if (pairs.is_null() || !ours) {
      // Both readers reject the truncated files; a key alone at the end of the text
      // (nameonly.vdf) is a bare key here and an error there.
      if (ours) {
        EXPECT_EQ(name, "nameonly.vdf");
      } else {
        EXPECT_TRUE(pairs.is_null()) << "only python3-vdf accepts it: " << ours.error().text();
      }
      continue;
    }
    compareWithPython(text, *ours, pairs, "");
    ++compared;
  }
  std::printf("compared %d files with python3-vdf\n", compared);
  EXPECT_GE(compared, 50);
}

}  // namespace
}  // namespace quivlet
