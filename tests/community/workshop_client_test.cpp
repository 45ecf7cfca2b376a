// The workshop proxy clients with an in-memory transport: their own error texts for every
// kind of failure, "none" answers, member bodies, the days rule and lenient child ids.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "api/workshop.h"
#include "net/fake_transport.h"

namespace quivlet::api {
namespace {

using net::HttpError;
using net::HttpFailure;
using net::HttpResponse;
using net::HttpResult;

// Requests go to the fake transport, so this address only serves as the prefix the expected URLs
// are built from.
const std::string kBase = "http://127.0.0.1:9/wp-json/l4d2-workshop/v1";

// Both clients share one fake transport whose handler returns whatever next_ holds. answer and
// failWith set the next outcome, and last reads the most recently recorded request.
class Workshop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler ignores the request and returns a copy of next_. It takes mu_ so the read cannot
    // overlap a test's write through answer or failWith.
    fake_ = std::make_shared<net::FakeTransport>([this](const net::HttpRequest&) {
      std::lock_guard lock(mu_);
      return next_;
    });
    // Only the member client gets a cookie jar. Later checks expect member requests to carry a jar
    // and browse requests to carry none.
    browse_ = WorkshopClient{.BaseURL = kBase, .transport = fake_};
    member_ = WorkshopFavClient{
        .BaseURL = kBase, .transport = fake_, .jar = std::make_shared<net::CookieJar>()};
  }
  void answer(int status, std::string body) {
    std::lock_guard lock(mu_);
    next_ = HttpResponse{.status = status, .body = std::move(body)};
  }
  void failWith(HttpFailure kind, std::string message) {
    std::lock_guard lock(mu_);
    next_ = std::unexpected(HttpError{kind, std::move(message)});
  }
  // back() on an empty request list is undefined, so call this only after some request has been
  // sent.
  net::HttpRequest last() { return fake_->requests().back(); }

  std::shared_ptr<net::FakeTransport> fake_;
  WorkshopClient browse_;
  WorkshopFavClient member_;
  std::mutex mu_;
  // A test that arranges nothing gets a 200 answer with an empty JSON object.
  HttpResult next_ = HttpResponse{.status = 200, .body = "{}"};
};

TEST_F(Workshop, ErrorTextsForEveryFault) {
  using Call = std::function<Result<>()>;
  // Reduces a Result of any value type to Result<> and keeps only the error, so calls returning
  // different types fit in one table.
  auto drop = [](auto r) -> Result<> {
    if (!r) return std::unexpected(r.error());
    return {};
  };
  std::pair<const char*, Call> calls[] = {
      {"browse GET", [&] { return drop(WorkshopDetail(browse_, "1")); }},
      {"browse POST", [&] { return drop(WorkshopGetItems(browse_, {.IDs = {{"1"}}})); }},
      {"member record", [&] { return drop(WsFavImport(member_, 1, "u")); }},
      {"member folder list", [&] { return drop(WsFavList(member_)); }},
      {"member created id", [&] { return drop(WsFavCreate(member_, "a")); }},
      {"member share code", [&] { return drop(WsShareCreate(member_, std::vector<int64_t>{1})); }},
      {"member none", [&] { return WsFavDelete(member_, 1); }},
  };
  // Transport failures get a prefix chosen by kind: connect, timeout and TLS share one prefix,
  // while read and bad-request each have their own. Any status other than 200, even 201, becomes
  // "[HTTP n] body".
  struct Fault {
    std::function<void()> arrange;
    std::string text;  // the whole message, or its start when prefix is set
    bool prefix = false;
    bool noneToo = true;  // also for the calls that read no record
  } faults[] = {
      {[&] { failWith(HttpFailure::kConnect, "connection refused"); },
       "网络请求失败: connection refused"},
      {[&] { failWith(HttpFailure::kTimeout, "timed out"); }, "网络请求失败: timed out"},
      {[&] { failWith(HttpFailure::kTls, "bad certificate"); }, "网络请求失败: bad certificate"},
      {[&] { failWith(HttpFailure::kRead, "unexpected EOF"); }, "读取响应失败: unexpected EOF"},
      {[&] { failWith(HttpFailure::kBadRequest, "bad URL"); }, "创建请求失败: bad URL"},
      {[&] { answer(500, R"({"code":"x"})"); }, R"([HTTP 500] {"code":"x"})"},
      {[&] { answer(201, "created"); }, "[HTTP 201] created"},
      {[&] { answer(200, "<html>"); }, "解析响应失败: ", true, false},
      {[&] { answer(200, "[1]"); }, "解析响应失败: ", true, false},
  };
  // Every call meets every fault, which makes 7 × 9 = 63 checks.
  for (const auto& [what, call] : calls) {
    for (const Fault& f : faults) {
      f.arrange();
      auto r = call();
      // "member none" reads no record, so the two unparseable 200 answers count as success for it,
      // while every other fault must still fail.
      bool none = std::string(what) == "member none";
      if (none && !f.noneToo) {
        EXPECT_TRUE(r) << what << ": a 200 answer is enough";
        continue;
      }
      ASSERT_FALSE(r) << what << " / " << f.text;
      if (f.prefix)
        EXPECT_TRUE(r.error().message.starts_with(f.text)) << what << ": " << r.error().message;
      else
        EXPECT_EQ(r.error().message, f.text) << what;
    }
  }
}

TEST_F(Workshop, UnusableAddresses) {
  // The unclosed bracket makes the address unparsable, so the failure uses the request-creation
  // prefix.
  browse_.BaseURL = "http://[::1";
  EXPECT_TRUE(WorkshopDetail(browse_, "1").error().message.starts_with("创建请求失败: "));
  member_.BaseURL = "/relative";
  EXPECT_TRUE(WsFavDelete(member_, 1).error().message.starts_with("网络请求失败: "));
  EXPECT_TRUE(fake_->requests().empty());
}

TEST_F(Workshop, MemberRequestsAndBodies) {
  answer(200, "");
  ASSERT_TRUE(WsInstallRecord(member_, "a/b", "h<1>", 5, "https://x.example/?a=1&b=2", 1700000000));
  net::HttpRequest r = last();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url, kBase + "/installs");
  EXPECT_EQ(
      r.body,
      R"({"content_hash":"h\u003c1\u003e","installed_ts":1700000000,"item_id":"a/b","size_bytes":5,"source_url":"https://x.example/?a=1\u0026b=2"})");
  EXPECT_EQ(r.timeout, std::chrono::milliseconds(20000));
  EXPECT_NE(r.jar, nullptr);

  ASSERT_TRUE(WsInstallForget(member_, "a/b c"));
  // The item id is escaped as one path segment: "/" becomes %2F and the space becomes %20.
  EXPECT_EQ(last().url, kBase + "/installs/a%2Fb%20c");
  EXPECT_EQ(last().method, "DELETE");
  EXPECT_TRUE(last().body.empty());
  // A DELETE with no body carries no headers at all.
  EXPECT_TRUE(last().headers.empty()) << "no body, no content type";

  // nullopt and an empty vector are told apart: the first is sent as null, the second as [].
  ASSERT_TRUE(WsFavRemove(member_, 3, std::nullopt));
  EXPECT_EQ(last().body, R"({"folder_id":3,"item_ids":null})");
  ASSERT_TRUE(WsFavRemove(member_, 3, std::vector<std::string>{}));
  EXPECT_EQ(last().body, R"({"folder_id":3,"item_ids":[]})");
  ASSERT_TRUE(WsFavAdd(member_, 3, "9"));
  EXPECT_EQ(last().body, R"({"folder_id":3,"item_id":"9"})");

  answer(200, R"({"id":42,"name":"n"})");
  EXPECT_EQ(*WsFavCreate(member_, "n"), 42);
  answer(200, R"({"code":"XY"})");
  EXPECT_EQ(*WsShareCreate(member_, std::vector<int64_t>{1, 2}), "XY");
  EXPECT_EQ(last().body, R"({"folder_ids":[1,2]})");
  // A null folder list is a success that holds an empty optional, not an error.
  answer(200, R"({"folders":null})");
  auto list = WsFavList(member_);
  ASSERT_TRUE(list);
  EXPECT_FALSE(list->has_value());
  answer(200, R"({"installs":[{"item_id":"1","size_bytes":3,"extra":true}]})");
  auto installs = WsInstallList(member_);
  ASSERT_TRUE(installs && *installs);
  EXPECT_EQ((**installs)[0].SizeBytes, 3);
  answer(200, R"({"installs":"x"})");
  EXPECT_TRUE(WsInstallList(member_).error().message.starts_with("解析响应失败: "));

  answer(200, "{}");
  // Page 0 and per_page -1 leave the query string out entirely. Page 2 with 30 per page adds both
  // parameters.
  ASSERT_TRUE(WsFavGetItems(member_, 8, 0, -1));
  EXPECT_EQ(last().url, kBase + "/favorites/items/8");
  ASSERT_TRUE(WsFavGetItems(member_, 8, 2, 30));
  EXPECT_EQ(last().url, kBase + "/favorites/items/8?page=2&per_page=30");
}

TEST_F(Workshop, BrowsingQueriesAndDays) {
  // The days rule: -1 and positive values are sent as they are, while 0 and every other negative
  // value leave the parameter out.
  struct Case {
    int64_t days;
    std::optional<std::string> sent;
  } days[] = {{-1, "-1"},         {0, std::nullopt}, {-5, std::nullopt},
              {-2, std::nullopt}, {1, "1"},          {30, "30"}};
  for (const Case& c : days) EXPECT_EQ(workshopDaysParam(c.days), c.sent) << c.days;

  answer(200, R"({"items":null})");
  // Empty strings and zero values are omitted. The space becomes "+", "&" becomes %26 and ","
  // becomes %2C, and parameters come in alphabetical order.
  ASSERT_TRUE(WorkshopQuery(browse_, 2, 0, "a b&c", "", 0, "Maps,Co-op", ""));
  EXPECT_EQ(last().url, kBase + "/query?page=2&search=a+b%26c&tags=Maps%2CCo-op");
  EXPECT_EQ(last().jar, nullptr);
  EXPECT_EQ(last().timeout, std::chrono::milliseconds(30000));
  ASSERT_TRUE(WorkshopGetComments(browse_, "5", 0, 3));
  EXPECT_EQ(last().url, kBase + "/comments?count=3&id=5");
  // Absent IDs are serialised as null, page 0 is dropped and per_page is kept.
  ASSERT_TRUE(WorkshopGetItems(browse_, {.IDs = std::nullopt, .Page = 0, .PerPage = 4}));
  EXPECT_EQ(last().body, R"({"ids":null,"per_page":4})");
}

TEST_F(Workshop, ChildIdsAreReadAsTexts) {
  // Numbers become their text: 33.0 gives "33", 4.6 rounds to "5", and null gives "<nil>". A null
  // array yields no ids, while a single string instead of an array is a parse error.
  answer(200, R"({"id":"1","children_ids":[31,"32",33.0,4.6,null],"file_url":null,"unknown":1})");
  auto d = WorkshopDetail(browse_, "1");
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d->ChildrenIDs.values, (std::vector<std::string>{"31", "32", "33", "5", "<nil>"}));
  // Converting back to JSON keeps a null file_url and drops fields the type does not know.
  json out = *d;
  EXPECT_TRUE(out["file_url"].is_null());
  EXPECT_FALSE(out.contains("unknown"));
  answer(200, R"({"children_ids":null})");
  EXPECT_TRUE(WorkshopDetail(browse_, "1")->ChildrenIDs.values.empty());
  answer(200, R"({"children_ids":"31"})");
  EXPECT_TRUE(WorkshopDetail(browse_, "1").error().message.starts_with("解析响应失败: "));
}

}  // namespace
}  // namespace quivlet::api
