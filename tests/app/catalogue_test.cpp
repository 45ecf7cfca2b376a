// The bridge's two lists as the interface sees them: the method table in methods.cpp order
// with each method's argument count, and the event catalogue that every emit site is
// checked against.
#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>

#include "app/app.h"
#include "app/events_catalogue.h"
#include "shell/headless/headless_shell.h"

namespace quivlet {
namespace {

TEST(BridgeCatalogue, MethodTableListsEveryMethodOnceWithItsArgumentCount) {
  app::App app;
  std::vector<bridge::MethodTable::Listing> listing = app.methods.listing();
  ASSERT_GT(listing.size(), 150u);
  std::set<std::string> seen;
  for (const bridge::MethodTable::Listing& m : listing) {
    EXPECT_TRUE(seen.insert(m.name).second) << m.name;
    ASSERT_TRUE(m.arity) << m.name << " has no fixed argument count";
    // The count is the one the call path enforces.
    Result<json> wrong = app.methods.call(bridge::method_id(m.name), json::array({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    if (*m.arity != 9) {
      ASSERT_FALSE(wrong) << m.name;
      EXPECT_EQ(wrong.error().message,
                fmt::format("{} expects {} argument(s), got 9", m.name, *m.arity));
    }
  }
  // Table order: the first lines of methods.cpp, in that order.
  EXPECT_EQ(listing[0].name, "Greet");
  EXPECT_EQ(*listing[0].arity, 1u);
  EXPECT_EQ(listing[1].name, "CheckUpdate");
  EXPECT_EQ(listing[2].name, "DoUpdate");
}

TEST(BridgeCatalogue, CatalogueEntriesAreDistinctAndWellFormed) {
  std::set<std::string_view> seen;
  for (std::string_view entry : app::events::kCatalogue) {
    EXPECT_TRUE(seen.insert(entry).second) << entry;
    size_t colon = entry.find(':');
    ASSERT_NE(colon, std::string_view::npos) << entry;  // "<area>:<what>"
    EXPECT_GT(colon, 0u) << entry;
    EXPECT_EQ(entry.find_first_of(" \n\r\t"), std::string_view::npos) << entry;
  }
}

TEST(BridgeCatalogue, CoversExactNamesAndPrefixesFollowedByAnId) {
  struct Case {
    std::string_view name;
    bool covered;
  };
  const Case cases[] = {
      {"window:file-drop", true},
      {"translate:done", true},
      {"a2s:result:q1", true},
      {"a2s:done:7", true},
      {"a2s:result:", false},       // a prefix needs its id
      {"window:file-drop:x", false},  // exact names take nothing after them
      {"window:file", false},
      {"a2s:results:q1", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::events::covers(c.name), c.covered) << c.name;
    EXPECT_EQ(app::events::EventName::checked(c.name).has_value(), c.covered) << c.name;
  }
  static_assert(app::events::covers("notification:incoming"));
  static_assert(!app::events::covers("notification:outgoing"));
}

TEST(BridgeCatalogue, ModuleEventsOutsideTheCatalogueAreNotSent) {
  app::App app;
  shell::HeadlessShell shell;
  app.setApplication(&shell);
  auto sub = app.events.subscribe();
  app.emitModuleEvent("a2s:result:q9", json{{"online", true}});
  app.emitModuleEvent("a2s:finished:q9", json{{"online", true}});
  std::optional<std::string> f = sub->next(std::chrono::milliseconds(0));
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, "event: a2s:result:q9\ndata: {\"online\":true}\n\n");
  EXPECT_FALSE(sub->next(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace quivlet
