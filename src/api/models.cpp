/*
 * Decodes a ServerDetail from its keys, then takes "online" and "max" of a non-null "players"
 * object for players_online and players_max wherever those decoded as 0; a "players" that is not
 * an object throws.
 */
#include "api/models.h"

namespace quivlet::api {

void from_json(const json& j, ServerDetail& r) {
  util::decode_record(j, r);
  if (!j.is_object()) return;
  auto players = j.find("players");
  if (players == j.end() || players->is_null()) return;
  if (!players->is_object())
    throw json::type_error::create(302, "field \"players\": expected an object", &*players);
  int64_t online = 0, max = 0;
  util::JsonReader reader{*players};
  reader("online", online);
  reader("max", max);
  if (r.PlayersOnline == 0) r.PlayersOnline = online;
  if (r.PlayersMax == 0) r.PlayersMax = max;
}

}  // namespace quivlet::api
