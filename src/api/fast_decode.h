// The fast decoder of the service's large answers (the public server list, a group's
// servers, a server's detail, the map list, the workshop's item queries): the same records
// the general decoder (client.h, util/json_record.h) makes from the same answer, read in one
// pass without building a JSON tree.
//
// fastDecode hands back false for any answer it does not accept as well formed (a syntax
// error, a truncated body, a value of the wrong type, a number the records cannot hold...);
// the caller then decodes the answer with the general decoder, which gives the record or
// the error text. So records and error texts never depend on which decoder ran. The target
// is left in an unspecified state on false.
#pragma once

#include <string>

#include "api/models.h"

namespace quivlet::api {

struct MapListResponse;
struct WorkshopQueryResponse;
struct WorkshopItemsResponse;
struct WorkshopUserFilesResponse;

bool fastDecode(const std::string& body, PublicServersRawResponse& out);
bool fastDecode(const std::string& body, GroupServersResponse& out);
// With the fallback of its "players" object (models.h).
bool fastDecode(const std::string& body, ServerDetailResponse& out);
bool fastDecode(const std::string& body, MapListResponse& out);
bool fastDecode(const std::string& body, WorkshopQueryResponse& out);
bool fastDecode(const std::string& body, WorkshopItemsResponse& out);
bool fastDecode(const std::string& body, WorkshopUserFilesResponse& out);

// The same parse of the same bytes reading every value without keeping any (benchmarks
// compare with it): whether the body is well formed JSON.
bool fastParseOnly(const std::string& body);
// The parser's kernels in use: the scan of the whole text and the unescaping of texts are
// chosen for the processor at run time, the walk over the values is the one the program was
// built for.
std::string fastDecoderKernel();

}  // namespace quivlet::api
