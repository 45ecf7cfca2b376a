// Method ids, argument decoding, result encoding and error texts of the bridge.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "bridge/bind.h"
#include "bridge/method_table.h"

namespace quivlet {
namespace {

struct Point {
  int x = 0;
  std::string label;
  // to_json writes note only when it is set; from_json never reads it.
  std::optional<std::string> note;  // left out when empty
};
void to_json(json& j, const Point& p) {
  j = json{{"x", p.x}, {"label", p.label}};
  if (p.note) j["note"] = *p.note;
}
void from_json(const json& j, Point& p) {
  // A missing x or label falls back to 0 or "", so a partial object still decodes.
  p.x = j.value("x", 0);
  p.label = j.value("label", "");
}

struct Service {
  std::string concat(const std::string& a, int n) { return a + ":" + std::to_string(n); }
  Point move(Point p, double dx) {
    // static_cast truncates toward zero, so a dx of 2.0 moves x by 2 and 2.9 would too.
    p.x += static_cast<int>(dx);
    return p;
  }
  // An empty reason is success, which the bridge answers as result null.
  Result<> refuse(const std::string& why) {
    if (why.empty()) return {};
    return fail("拒绝: " + why);
  }
  Result<std::vector<std::string>> split(const std::string& s) {
    if (s.empty()) return fail("空文本");
    std::vector<std::string> out;
    for (char c : s) out.emplace_back(1, c);
    return out;
  }
  void touch() { ++touched; }
  std::map<std::string, std::string> echo_map(std::map<std::string, std::string> m) { return m; }
  int touched = 0;
};

bool throws_inside(Service&, bool yes) {
  if (yes) throw std::runtime_error("boom");
  return false;
}

TEST(MethodId, MatchesTheInterfaceIds) {
  struct Case {
    const char* name;
    uint32_t id;
  } cases[] = {{"GetAddonList", 3451734987u}, {"Login", 1387155178u}};
  for (const auto& c : cases) EXPECT_EQ(bridge::method_id(c.name), c.id) << c.name;
  // The id is the 32-bit FNV-1a hash of the name with the prefix "main.App.", so the ids
  // hard-coded above follow from the names alone.
  EXPECT_EQ(bridge::method_id("GetAddonList"), util::fnv1a32("main.App.GetAddonList"));
  // Hashing is case-sensitive, so names differing only in case get different ids.
  EXPECT_NE(bridge::method_id("Greet"), bridge::method_id("greet"));
}

class BindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge::bind(table, "Concat", &svc, &Service::concat);
    bridge::bind(table, "Move", &svc, &Service::move);
    bridge::bind(table, "Refuse", &svc, &Service::refuse);
    bridge::bind(table, "Split", &svc, &Service::split);
    bridge::bind(table, "Touch", &svc, &Service::touch);
    bridge::bind(table, "EchoMap", &svc, &Service::echo_map);
    bridge::bind(table, "Throws", svc, &throws_inside);
  }
  // Sends a raw body, possibly invalid, and parses the JSON text that call_wire returns.
  json wire(const std::string& body) { return json::parse(table.call_wire(body)); }
  std::string call(const char* method, const json& args) {
    return table.call_wire(json{{"id", bridge::method_id(method)}, {"args", args}}.dump());
  }
  Service svc;
  bridge::MethodTable table;
};

TEST_F(BindTest, DecodesArgumentsAndEncodesResults) {
  struct Case {
    const char* method;
    json args;
    json expected;  // the whole wire answer
  } cases[] = {
      {"Concat", json::array({"a", 3}), {{"result", "a:3"}}},
      {"Concat", json::array({"", 0}), {{"result", ":0"}}},
      // null is the parameter type's empty value
      {"Concat", json::array({nullptr, nullptr}), {{"result", ":0"}}},
      {"Move", json::array({{{"x", 1}, {"label", "p"}}, 2.0}), {{"result", {{"x", 3}, {"label", "p"}}}}},
      {"Refuse", json::array({""}), {{"result", nullptr}}},
      {"Refuse", json::array({"理由"}), {{"error", "拒绝: 理由"}}},
      {"Split", json::array({"ab"}), {{"result", {"a", "b"}}}},
      {"Split", json::array({""}), {{"error", "空文本"}}},
      {"Touch", json::array(), {{"result", nullptr}}},
      {"EchoMap", json::array({{{"k", "v"}}}), {{"result", {{"k", "v"}}}}},
  };
  // Each answer is compared whole, so a stray member beside result or error would fail the case.
  for (const auto& c : cases) {
    EXPECT_EQ(json::parse(call(c.method, c.args)), c.expected) << c.method << " " << c.args.dump();
  }
  // Touch appears once among the cases, so the count proves each call reached the object exactly
  // once.
  EXPECT_EQ(svc.touched, 1);
}

// The cases run from an unparsable or non-object body, through an id that is missing, negative, a
// string or above 2^32-1, to an unknown id, args that are not an array, a wrong argument count, an
// argument that cannot convert (counted from 1) and a thrown exception, whose text gets the method
// name as prefix.
TEST_F(BindTest, BadCallsGiveClearErrorsAndNeverThrow) {
  struct Case {
    std::string body;
    std::string error_contains;
  } cases[] = {
      {"", "malformed bridge request"},
      {"not json", "malformed bridge request"},
      {"[1,2]", "malformed bridge request"},
      {R"({"args":[]})", "\"id\" must be a 32-bit method id"},
      {R"({"id":-1,"args":[]})", "\"id\" must be a 32-bit method id"},
      {R"({"id":"12","args":[]})", "\"id\" must be a 32-bit method id"},
      {R"({"id":4294967296,"args":[]})", "\"id\" must be a 32-bit method id"},
      {R"({"id":12345,"args":[]})", "unknown method id 12345"},
      {json{{"id", bridge::method_id("Concat")}, {"args", {{"a", 1}}}}.dump(), "arguments must be a JSON array"},
      {json{{"id", bridge::method_id("Concat")}, {"args", {"a"}}}.dump(), "Concat expects 2 argument(s), got 1"},
      {json{{"id", bridge::method_id("Concat")}, {"args", {"a", 1, 2}}}.dump(), "Concat expects 2 argument(s), got 3"},
      {json{{"id", bridge::method_id("Concat")}, {"args", {"a", "seven"}}}.dump(), "argument 2 of Concat is not usable"},
      {json{{"id", bridge::method_id("Move")}, {"args", {"p", 1}}}.dump(), "argument 1 of Move is not usable"},
      {json{{"id", bridge::method_id("Throws")}, {"args", {true}}}.dump(), "Throws: boom"},
  };
  for (const auto& c : cases) {
    json answer = wire(c.body);
    ASSERT_TRUE(answer.contains("error")) << c.body << " → " << answer.dump();
    // An answer carries error or result, never both.
    EXPECT_FALSE(answer.contains("result"));
    EXPECT_NE(answer["error"].get<std::string>().find(c.error_contains), std::string::npos)
        << c.body << " → " << answer.dump();
  }
  // A missing args member means no arguments.
  EXPECT_EQ(wire(json{{"id", bridge::method_id("Touch")}}.dump()), (json{{"result", nullptr}}));
}

TEST(MethodTableWire, InvalidUtf8InResultsIsReplacedNotFatal) {
  // File names on disk need not be UTF-8; the answer must still be valid JSON.
  bridge::MethodTable t;
  // The bytes 0xff and 0xfe are not valid UTF-8; the expected value shows each one replaced on its
  // own and the rest kept.
  t.add("Name", [](const json&) -> Result<json> { return json(std::string("a\xff\xfe.vpk")); });
  json answer = json::parse(t.call_wire(json{{"id", bridge::method_id("Name")}, {"args", json::array()}}.dump()));
  ASSERT_TRUE(answer.contains("result"));
  EXPECT_EQ(answer["result"], "a\xEF\xBF\xBD\xEF\xBF\xBD.vpk");
}

// A record the bridge writes straight into the answer, and the tree it was built as before.
struct Entry {
  std::string path;
  int64_t size = 0;
};
void to_json(json& j, const Entry& e) { j = json{{"path", e.path}, {"size", e.size}}; }
// Writes the same fields in the same order as to_json, which the streamed test needs for
// byte-identical answers.
void write_json(util::JsonOut& out, const Entry& e) {
  out.begin_object();
  out.field("path", e.path);
  out.field("size", e.size);
  out.end_object();
}

// calls counts the invocations; "fail" gives an error and "throw" throws. Any other text gives one
// entry per character, whose path holds a newline, a control byte, a non-ASCII character and an
// invalid byte to test escaping, and whose size is c - 'a', so 'c' gives 2.
Result<util::ListOrNull<Entry>> entries_of(int& calls, const std::string& names) {
  ++calls;
  if (names == "fail") return fail("列出失败: \"fail\"");
  if (names == "throw") throw std::runtime_error("boom");
  util::ListOrNull<Entry> list;
  for (char c : names) list.items.push_back({std::string("p\n\x01") + c + "中\xff", c - 'a'});
  return list;
}

TEST(MethodTableWire, StreamedResultsAnswerTheBytesOfTheTree) {
  int calls = 0;
  bridge::MethodTable streamed, tree;
  // bind writes the result with write_json, while tree builds a json value by hand and passes 1 as
  // its argument count.
  bridge::bind(streamed, "List", calls, &entries_of);
  tree.add("List", [&](const json& args) -> Result<json> {
    auto r = entries_of(calls, args.at(0).get<std::string>());
    if (!r) return std::unexpected(r.error());
    return json(*r);
  }, 1);
  auto body = [](const std::string& names) {
    return json{{"id", bridge::method_id("List")}, {"args", {names}}}.dump();
  };
  // Each case, including the error and the exception, must give byte-for-byte the same text on
  // both paths and must parse.
  for (std::string names : {"", "a", "abc", "fail", "throw"}) {
    std::string got = streamed.call_wire(body(names));
    EXPECT_EQ(got, tree.call_wire(body(names))) << names;
    EXPECT_NO_THROW((void)json::parse(got)) << got;
  }
  // An empty ListOrNull is written as null, not as an empty array.
  EXPECT_EQ(streamed.call_wire(body("")), R"({"result":null})");
  EXPECT_EQ(streamed.call_wire(body("fail")), R"({"error":"列出失败: \"fail\""})");
  // In process the streamed text comes back as the value.
  auto value = streamed.call(bridge::method_id("List"), json::array({"ab"}));
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ(*value, json::parse(tree.call_wire(body("ab")))["result"]);
  // Through call in the process, an exception also becomes an error prefixed with the method name,
  // and a missing argument is caught before the function runs.
  EXPECT_EQ(streamed.call(bridge::method_id("List"), json::array({"throw"})).error().message, "List: boom");
  EXPECT_EQ(streamed.call(bridge::method_id("List"), json::array()).error().message,
            "List expects 1 argument(s), got 0");
}

TEST_F(BindTest, ListingKeepsRegistrationOrderAndArgumentCounts) {
  std::vector<std::pair<std::string, size_t>> got;
  for (const bridge::MethodTable::Listing& m : table.listing()) {
    // Methods registered with bind take their count from the function's parameters, so every one
    // here has an arity.
    ASSERT_TRUE(m.arity) << m.name;
    got.emplace_back(m.name, *m.arity);
  }
  std::vector<std::pair<std::string, size_t>> want = {
      {"Concat", 2}, {"Move", 2}, {"Refuse", 1}, {"Split", 1},
      {"Touch", 0},  {"EchoMap", 1}, {"Throws", 1}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(table.names(), (std::vector<std::string>{"Concat", "Move", "Refuse", "Split", "Touch",
                                                     "EchoMap", "Throws"}));
  // A hand-written handler has no fixed count.
  table.add("Any", [](const json&) -> Result<json> { return json(nullptr); });
  // add without a count leaves arity empty, since a handler of type json to Result can take
  // anything.
  EXPECT_FALSE(table.listing().back().arity);
}

TEST(MethodTable, DuplicateNamesAreRejectedAtRegistration) {
  bridge::MethodTable t;
  t.add("A", [](const json&) -> Result<json> { return json(1); });
  // A repeated name throws when it is added, not when it is called, so a second handler never
  // silently replaces the first.
  EXPECT_THROW(t.add("A", [](const json&) -> Result<json> { return json(2); }), std::logic_error);
}

}  // namespace
}  // namespace quivlet
