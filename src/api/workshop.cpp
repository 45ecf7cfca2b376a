/*
 * Calls the workshop part of the service. Browsing calls go through a WorkshopClient without
 * cookies, and member calls go through a WorkshopFavClient that carries the login's cookie jar.
 * Every request passes through exchange, which checks the URL, sends through the shared transport
 * and turns failures and any status other than 200 into prefixed error texts. decode, readObject
 * and the list readers then turn the body into records, with their own parse prefix on errors. The
 * member helpers differ only in what they read back: nothing (memberDo), a whole record
 * (memberGet), one keyed list (memberList) or chosen fields (readObject).
 */
#include "api/workshop.h"

#include <fmt/format.h>

#include "api/auth.h"

namespace quivlet::api {

namespace {

// One exchange with the workshop error texts; answers the body of a 200 answer.
Result<std::string> exchange(const std::shared_ptr<net::HttpTransport>& transport,
                             std::chrono::milliseconds timeout,
                             const std::shared_ptr<net::CookieJar>& jar, std::string_view method,
                             const std::string& url, const std::optional<std::string>& body) {
  // The URL is checked before the transport is used: a parse error, a scheme other than http or
  // https, or an empty host each fail without sending anything.
  auto parsed = net::parse_url(url);
  if (!parsed) return fail("创建请求失败: " + parsed.error().message);
  if (parsed->scheme != "http" && parsed->scheme != "https")
    return fail(fmt::format("网络请求失败: unsupported protocol scheme \"{}\"", parsed->scheme));
  if (parsed->host.empty()) return fail("网络请求失败: no host in request URL");
  // A null transport fails with the network prefix instead of being called.
  if (!transport) return fail("网络请求失败: no transport");
  net::HttpRequest req;
  req.method = std::string(method);
  req.url = url;
  // Content-Type is added only when there is a body, so a GET or DELETE without one sends none;
  // any method may carry a body.
  if (body) {
    req.body = *body;
    req.headers.emplace_back("Content-Type", "application/json");
  }
  req.timeout = timeout;
  req.jar = jar;
  auto res = transport->send(req);
  if (!res) {
    // kBadRequest and kRead get their own prefixes; every other failure kind falls to the network
    // prefix.
    switch (res.error().kind) {
      case net::HttpFailure::kBadRequest:
        return fail("创建请求失败: " + res.error().message);
      case net::HttpFailure::kRead:
        return fail("读取响应失败: " + res.error().message);
      default:
        return fail("网络请求失败: " + res.error().message);
    }
  }
  // Only 200 succeeds. A 201 or 204 also fails, with the status and the raw body in the text, for
  // example "[HTTP 404] " followed by the body.
  if (res->status != 200) return fail(fmt::format("[HTTP {}] {}", res->status, res->body));
  return std::move(res->body);
}

// out starts default-constructed, and any exception from decodeJSON, not only a syntax error,
// becomes one error with the parse prefix.
template <typename T>
Result<T> decode(const std::string& body) {
  try {
    T out{};
    decodeJSON(body, out);
    return out;
  } catch (const std::exception& e) {
    return fail("解析响应失败: " + util::json_error_text(e));
  }
}

// Decodes an answer that must be a JSON object; read takes the wanted fields from it.
template <typename Read>
auto readObject(const std::string& body, Read&& read)
    -> Result<decltype(read(std::declval<util::JsonReader&>()))> {
  // The result type follows read, so a lambda returning int64_t makes this Result<int64_t>. A top
  // level that is not an object is thrown as type_error 302, so it gets the same parse prefix as
  // other JSON errors.
  try {
    json j = json::parse(body);
    if (!j.is_object())
      throw json::type_error::create(302, "expected an object, got " + std::string(j.type_name()),
                                     &j);
    util::JsonReader reader{j};
    return read(reader);
  } catch (const std::exception& e) {
    return fail("解析响应失败: " + util::json_error_text(e));
  }
}

// Request bodies are serialized here, and a serialization failure gets its own encode prefix
// before any request is sent.
Result<std::string> encode(const json& body) {
  try {
    return util::marshal(body);  // nlohmann objects keep their keys sorted
  } catch (const std::exception& e) {
    return fail("编码请求失败: " + util::json_error_text(e));
  }
}

// An empty query leaves the URL bare with no "?". Otherwise the encoded pairs follow a single "?",
// so path must not already hold a query.
std::string withQuery(std::string url, const Query& q) {
  if (q.empty()) return url;
  return url + "?" + encodeQuery(q);
}

// Browsing passes a null jar, so no login cookie goes with these requests.
template <typename T>
Result<T> browseGet(const WorkshopClient& c, std::string_view path, const Query& q) {
  auto body = exchange(c.transport, c.timeout, nullptr, "GET",
                       withQuery(c.BaseURL + std::string(path), q), std::nullopt);
  if (!body) return std::unexpected(body.error());
  return decode<T>(*body);
}

// The member request: method, path, optional query and body; the answer body of a 200.
Result<std::string> memberRequest(const WorkshopFavClient& c, std::string_view method,
                                  std::string_view path, const Query& q,
                                  const std::optional<json>& body) {
  // The body is encoded first, so an encoding failure sends nothing; with no body, bytes stays
  // empty and exchange adds no Content-Type.
  std::optional<std::string> bytes;
  if (body) {
    auto b = encode(*body);
    if (!b) return std::unexpected(b.error());
    bytes = std::move(*b);
  }
  return exchange(c.transport, c.timeout, c.jar, method,
                  withQuery(c.BaseURL + std::string(path), q), bytes);
}

// For answers that are "none": any 200 succeeds, the body is not read as a record.
Result<> memberDo(const WorkshopFavClient& c, std::string_view method, std::string_view path,
                  const std::optional<json>& body = std::nullopt) {
  auto r = memberRequest(c, method, path, {}, body);
  if (!r) return std::unexpected(r.error());
  return {};
}

// method is a parameter, so POST answers such as WsFavImport's are decoded here as well as GETs.
template <typename T>
Result<T> memberGet(const WorkshopFavClient& c, std::string_view method, std::string_view path,
                    const Query& q = {}, const std::optional<json>& body = std::nullopt) {
  auto r = memberRequest(c, method, path, q, body);
  if (!r) return std::unexpected(r.error());
  return decode<T>(*r);
}

// The list under one key of {"<key>": [...]}.
template <typename T>
Result<util::Nullable<std::vector<T>>> memberList(const WorkshopFavClient& c, std::string_view path,
                                            const char* key) {
  // key is read from the top-level object of the answer; an answer that is not an object fails
  // with the parse prefix through readObject.
  auto r = memberRequest(c, "GET", path, {}, std::nullopt);
  if (!r) return std::unexpected(r.error());
  return readObject(*r, [key](util::JsonReader& reader) {
    util::Nullable<std::vector<T>> out;
    reader(key, out);
    return out;
  });
}

json nullableJson(const auto& v) { return to_json_value(v); }

}  // namespace

// Needs no login: the client gets the base URL and transport but no cookie jar.
WorkshopClient NewWorkshopClient(AuthManager& auth) {
  return WorkshopClient{.BaseURL = auth.BaseURL() + std::string(kWorkshopNamespace),
                        .transport = auth.Transport()};
}

// When not logged in, fails with kWorkshopLoginRequired before building anything; otherwise every
// member call made through the client sends the login's cookie jar.
Result<WorkshopFavClient> workshopFavClient(AuthManager& auth) {
  if (!auth.IsLoggedIn()) return fail(kWorkshopLoginRequired);
  return WorkshopFavClient{.BaseURL = auth.BaseURL() + std::string(kWorkshopNamespace),
                           .transport = auth.Transport(),
                           .jar = auth.CookieJar()};
}

// The same client type, but without the login check and without a jar, so calls made through it
// send no cookies.
WorkshopFavClient workshopShareResolveClient(AuthManager& auth) {
  return WorkshopFavClient{.BaseURL = auth.BaseURL() + std::string(kWorkshopNamespace),
                           .transport = auth.Transport()};
}

// Positive days are sent as the number, -1 as "-1", and 0 or any other negative value leaves the
// parameter out: 7 gives "7", and -5 gives nothing.
std::optional<std::string> workshopDaysParam(int64_t days) {
  if (days > 0) return std::to_string(days);
  if (days == -1) return std::string("-1");
  return std::nullopt;
}

// ---- browsing ----
Result<WorkshopQueryResponse> WorkshopQuery(const WorkshopClient& c, int64_t page, int64_t num,
                                            const std::string& search, const std::string& sort,
                                            int64_t days, const std::string& tags,
                                            const std::string& excludedTags) {
  // Zero or negative page and num, and empty strings, are left out of the query, so
  // WorkshopQuery(c, 0, 0, "", "", 0, "", "") asks /query with no parameters.
  Query q;
  if (page > 0) q["page"] = {std::to_string(page)};
  if (num > 0) q["num"] = {std::to_string(num)};
  if (!search.empty()) q["search"] = {search};
  if (!sort.empty()) q["sort"] = {sort};
  if (auto d = workshopDaysParam(days)) q["days"] = {*d};
  if (!tags.empty()) q["tags"] = {tags};
  if (!excludedTags.empty()) q["excluded_tags"] = {excludedTags};
  return browseGet<WorkshopQueryResponse>(c, "/query", q);
}

Result<WorkshopDetailResponse> WorkshopDetail(const WorkshopClient& c, const std::string& id) {
  return browseGet<WorkshopDetailResponse>(c, "/detail", {{"id", {id}}});
}

Result<WorkshopItemsResponse> WorkshopGetItems(const WorkshopClient& c,
                                               const WorkshopItemsRequest& request) {
  // The only browsing call with a body: the request is converted with json(request) and POSTed to
  // /items, still with no cookie jar.
  auto bytes = encode(json(request));
  if (!bytes) return std::unexpected(bytes.error());
  auto body = exchange(c.transport, c.timeout, nullptr, "POST", c.BaseURL + "/items", *bytes);
  if (!body) return std::unexpected(body.error());
  return decode<WorkshopItemsResponse>(*body);
}

Result<WorkshopCommentsResponse> WorkshopGetComments(const WorkshopClient& c, const std::string& id,
                                                     int64_t page, int64_t count) {
  // id is always sent; page and count are sent only when positive.
  Query q{{"id", {id}}};
  if (page > 0) q["page"] = {std::to_string(page)};
  if (count > 0) q["count"] = {std::to_string(count)};
  return browseGet<WorkshopCommentsResponse>(c, "/comments", q);
}

Result<WorkshopUserInfoResponse> WorkshopGetUserInfo(const WorkshopClient& c,
                                                     const std::string& steamid) {
  return browseGet<WorkshopUserInfoResponse>(c, "/user-info", {{"steamid", {steamid}}});
}

Result<WorkshopUserFilesResponse> WorkshopGetUserFiles(const WorkshopClient& c,
                                                       const std::string& steamid, int64_t page,
                                                       int64_t num, const std::string& type) {
  Query q{{"steamid", {steamid}}};
  if (page > 0) q["page"] = {std::to_string(page)};
  if (num > 0) q["num"] = {std::to_string(num)};
  if (!type.empty()) q["type"] = {type};
  return browseGet<WorkshopUserFilesResponse>(c, "/user-files", q);
}

// ---- member data ----
Result<util::Nullable<std::vector<WsFavFolder>>> WsFavList(const WorkshopFavClient& c) {
  return memberList<WsFavFolder>(c, "/favorites/folders", "folders");
}

Result<int64_t> WsFavCreate(const WorkshopFavClient& c, const std::string& name) {
  struct Created {
    int64_t ID = 0;
    std::string Name;
  };
  auto r = memberRequest(c, "POST", "/favorites/folders", {}, json{{"name", name}});
  if (!r) return std::unexpected(r.error());
  // Only the id is returned; the name is read into Created and then dropped.
  return readObject(*r, [](util::JsonReader& reader) {
    Created out;
    reader("id", out.ID);
    reader("name", out.Name);
    return out.ID;
  });
}

Result<> WsFavRename(const WorkshopFavClient& c, int64_t folderID, const std::string& name) {
  return memberDo(c, "PUT", "/favorites/folders/" + std::to_string(folderID), json{{"name", name}});
}

Result<> WsFavDelete(const WorkshopFavClient& c, int64_t folderID) {
  return memberDo(c, "DELETE", "/favorites/folders/" + std::to_string(folderID));
}

Result<> WsFavAdd(const WorkshopFavClient& c, int64_t folderID, const std::string& itemID) {
  return memberDo(c, "POST", "/favorites/items",
                  json{{"folder_id", folderID}, {"item_id", itemID}});
}

Result<> WsFavRemove(const WorkshopFavClient& c, int64_t folderID,
                     const util::Nullable<std::vector<std::string>>& itemIDs) {
  // Several items are removed in one DELETE that carries a JSON body.
  return memberDo(c, "DELETE", "/favorites/items",
                  json{{"folder_id", folderID}, {"item_ids", nullableJson(itemIDs)}});
}

Result<FavImportResult> WsFavImport(const WorkshopFavClient& c, int64_t folderID,
                                    const std::string& url) {
  // A POST whose answer is a record, hence memberGet and not memberDo.
  return memberGet<FavImportResult>(c, "POST", "/favorites/import", {},
                                    json{{"folder_id", folderID}, {"url", url}});
}

Result<FavGetItemsResult> WsFavGetItems(const WorkshopFavClient& c, int64_t folderID, int64_t page,
                                        int64_t perPage) {
  Query q;
  if (page > 0) q["page"] = {std::to_string(page)};
  if (perPage > 0) q["per_page"] = {std::to_string(perPage)};
  // folderID goes in the path; page and per_page are sent only when positive.
  return memberGet<FavGetItemsResult>(c, "GET", "/favorites/items/" + std::to_string(folderID), q);
}

Result<std::string> WsShareCreate(const WorkshopFavClient& c,
                                  const util::Nullable<std::vector<int64_t>>& folderIDs) {
  auto r = memberRequest(c, "POST", "/share", {}, json{{"folder_ids", nullableJson(folderIDs)}});
  if (!r) return std::unexpected(r.error());
  // Only the answer's "code" comes back to the caller.
  return readObject(*r, [](util::JsonReader& reader) {
    std::string code;
    reader("code", code);
    return code;
  });
}

Result<util::Nullable<std::vector<WsShareInfo>>> WsShareList(const WorkshopFavClient& c) {
  auto r = memberRequest(c, "GET", "/share", {}, std::nullopt);
  if (!r) return std::unexpected(r.error());
  // Unlike memberList, this answer is read as a whole top-level value with read_value, not from
  // under a key of an object.
  try {
    util::Nullable<std::vector<WsShareInfo>> out;
    util::read_value(json::parse(*r), out);
    return out;
  } catch (const std::exception& e) {
    return fail("解析响应失败: " + util::json_error_text(e));
  }
}

Result<> WsShareDelete(const WorkshopFavClient& c, int64_t shareID) {
  return memberDo(c, "DELETE", "/share/" + std::to_string(shareID));
}

Result<ShareResolveResult> WsShareResolve(const WorkshopFavClient& c, const std::string& code) {
  // The code is escaped into a single path segment, as itemID is in WsInstallForget.
  return memberGet<ShareResolveResult>(c, "GET", "/share/resolve/" + net::path_escape(code));
}

Result<util::Nullable<std::vector<WsInstall>>> WsInstallList(const WorkshopFavClient& c) {
  return memberList<WsInstall>(c, "/installs", "installs");
}

Result<> WsInstallRecord(const WorkshopFavClient& c, const std::string& itemID,
                         const std::string& contentHash, int64_t sizeBytes,
                         const std::string& sourceURL, int64_t installedTs) {
  // installedTs and sizeBytes go as JSON numbers, and the item id, hash and source URL go as
  // strings.
  return memberDo(c, "POST", "/installs",
                  json{{"content_hash", contentHash},
                       {"installed_ts", installedTs},
                       {"item_id", itemID},
                       {"size_bytes", sizeBytes},
                       {"source_url", sourceURL}});
}

Result<> WsInstallForget(const WorkshopFavClient& c, const std::string& itemID) {
  return memberDo(c, "DELETE", "/installs/" + net::path_escape(itemID));
}

Result<> WsInstallSaveOrder(const WorkshopFavClient& c,
                            const util::Nullable<std::vector<std::string>>& itemIDs) {
  // The ids go under "item_ids" in the order the caller gives them.
  return memberDo(c, "POST", "/installs/order", json{{"item_ids", nullableJson(itemIDs)}});
}

}  // namespace quivlet::api
