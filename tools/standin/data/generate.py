#!/usr/bin/env python3
"""Writes the stand-in service's seed data (deterministic). Run from this folder:
    python3 generate.py
Addresses are in the documentation ranges 192.0.2.0/24, 198.51.100.0/24 and 203.0.113.0/24,
so nothing here points at a real machine."""
import json, random

rnd = random.Random(550)

OFFICIAL = ["c1m1_hotel", "c1m2_streets", "c2m1_highway", "c2m2_fairgrounds", "c3m1_plankcountry",
            "c4m1_milltown_a", "c5m1_waterfront", "c6m1_riverbank", "c7m1_docks", "c8m1_apartment",
            "c8m5_rooftop", "c9m1_alleys", "c10m1_caves", "c11m1_greenhouse", "c12m1_hilltop",
            "c13m1_alpinecreek", "c14m1_junkyard", "c2m5_concert", "c5m5_bridge", "c11m5_runway"]
CUSTOM = [("uf1_boulevard", "城市 17"), ("dkr_m1_motel", "黑暗狂欢 [v1.3]"), ("l4d2_stadium1_apartment", "Suicide Blitz 2: Stadium"),
          ("wth_1", "白森林【重制版】"), ("cdta_01detour", "Dead Before Dawn 1: Detour"), ("bloodtracks_01", "血之轨迹"),
          ("srocchurch", "Sacrifice Rock"), ("tank_challenge", "Tank挑战"), ("rainbow_spiral", "彩虹螺旋"),
          ("l4d_yama_1", "Yama 1: Arrival"), ("ud_map01", "Urban Decay"), ("c1_the_boat", "一路向北"),
          ("eu01_residential_b16", "Left Behind 2"), ("p84m1_apartment", "Park 84")]
KEYWORDS = ["coop", "coop,mutation", "versus", "teamversus,empty", "realism", "realismversus",
            "survival", "scavenge", "mutation", "", "Coop, 8slots", "TeamVersus", "mutations,tank"]
WORDS = ["僵尸", "求生", "夜猫子", "老兵", "战术", "快乐", "硬核", "Night", "Owls", "Zombie", "Rush",
         "Tank", "Hunter", "Witch", "Charger", "Spitter", "Jockey", "Smoker", "Boomer", "Survivor",
         "Expert", "Realism", "Chill", "Party", "北京", "上海", "广州", "Tokyo", "Seoul"]
PLAYERS = ["Ellis", "Nick", "Coach", "Rochelle", "Bill", "Zoey", "Louis", "Francis", "小明", "阿强",
           "猎人", "坦克杀手", "Ghost", "Medic", "Sniper", "Rookie"]

def address(i):
    net = ["192.0.2", "198.51.100", "203.0.113"][i % 3]
    return f"{net}.{10 + (i // 3) % 240}:{27015 + (i // 720)}"

def server(i, key_prefix):
    online = rnd.random() > 0.12
    m = rnd.choice(OFFICIAL) if rnd.random() < 0.55 else rnd.choice(CUSTOM)[0]
    maxp = rnd.choice([4, 8, 8, 8, 12, 16])
    players = rnd.choice([0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8]) if online else 0
    players = min(players, maxp)
    name = " ".join(rnd.sample(WORDS, 2)) + f" #{i + 1}"
    plist = []
    for _ in range(players):
        plist.append({"name": rnd.choice(PLAYERS), "score": rnd.randint(0, 90),
                      "duration": round(rnd.uniform(30, 7200), 1)})
    s = {"server_key": f"{key_prefix}-{i + 1}", "server_address": address(i), "index": i,
         "online": online, "name": name, "map": m if online else "",
         "players_online": players, "players_max": maxp,
         "ping": rnd.randint(8, 180) if online else 0, "game_desc": "Left 4 Dead 2",
         "version": "2.2.4.2", "server_type": "d", "environment": rnd.choice(["l", "w"]),
         "vac": 1, "bots": rnd.randint(0, 4), "keywords": rnd.choice(KEYWORDS), "player_list": plist}
    return s

public = [server(i, "pub") for i in range(320)]

groups = []
def group(name, title, gtype, count, start, intro):
    servers = [server(start + k, name) for k in range(count)]
    return {"group_name": name, "page_title": title, "group_type": gtype, "display_mode": "list",
            "hide_players": False, "group_avatar_url": "", "group_intro": intro,
            "creator_name": "站长", "creator_avatar": "", "favorite_count": rnd.randint(3, 90),
            "group_buttons": [{"text": "QQ 群", "url": "https://example.org/join"}],
            "group_images": [], "background_url": "", "servers": servers}
groups.append(group("夜猫子", "夜猫子战术服", "private", 8, 400, "每晚十点开黑"))
groups.append(group("Night Owls", "Night Owls Realism", "private", 6, 420, "Realism every night"))
groups.append(group("a/b team", "Slash Team", "private", 3, 440, "A name with a slash"))
groups.append(group("公共服务器", "公共服务器", "public", 10, 0, "社区公共服务器"))
groups[3]["servers"] = public[:10]

def map_stats(scale):
    out = []
    for m in OFFICIAL[:6]:
        out.append({"stat_value": m, "display_name": m, "total_count": int(900 * scale)})
    out.append({"stat_value": "c1m1_hotel", "display_name": "死亡中心", "total_count": int(1200 * scale)})
    for k, (key, disp) in enumerate(CUSTOM):
        out.append({"stat_value": key, "display_name": disp, "total_count": int((700 - 37 * k) * scale * rnd.uniform(0.6, 1.4))})
    for k in range(12):
        out.append({"stat_value": f"extra_{k}", "display_name": f"Community Map {k} [v{k}.0]",
                    "total_count": int((300 - 17 * k) * scale * rnd.uniform(0.5, 1.5))})
    return out

stats = {"map_stats": map_stats(1.0), "prev_map_stats": map_stats(0.9),
         "server_stats": [{"stat_value": s["server_address"], "total_count": rnd.randint(5, 800)}
                          for s in public[:40] + groups[0]["servers"] + groups[1]["servers"]]}

friends = []
states = ["online", "offline", "away", "in-game"]
for k in range(14):
    st = rnd.choice(states)
    in_game = st == "in-game"
    friends.append({"steamid": str(76561198000000000 + k * 7919), "persona": rnd.choice(PLAYERS) + str(k),
                    "avatar": "", "personastate": 0 if st == "offline" else 1, "state": st,
                    "in_game": in_game, "game_id": "550" if in_game else "",
                    "game_name": "Left 4 Dead 2" if in_game else "",
                    "game_server_ip": address(k) if in_game and k % 2 else "",
                    "lobby_steam_id": "", "friend_since": 1500000000 + k * 86400 * 40})
steam = {"steamid": "76561198000000001", "friends": friends,
         "user": {"steamid": "76561198000000001", "persona": "Quivlet Tester", "avatar": "",
                  "profile_url": "https://steamcommunity.example/id/quivlet", "personastate": 1,
                  "state": "online", "created_at": 1300000000, "last_logoff": 1760000000,
                  "country_code": "CN"},
         "recent_games": [{"appid": 550, "name": "Left 4 Dead 2", "playtime_2weeks": 1260,
                           "playtime_forever": 98000, "icon_url": ""}],
         "id_formats": {"steam64": "76561198000000001", "steam32": "STEAM_0:1:19867136",
                        "steam3": "[U:1:39734273]", "custom_url": "quivlet"}}

users = {"alice": {"password": "alice-pass", "name": "Alice", "email": "alice@example.org",
                   "avatar_url": "", "group_favorites": ["夜猫子"]},
         "bob": {"password": "bob pass & more", "name": "Bob", "email": "bob@example.org",
                 "avatar_url": "", "group_favorites": []}}

for fname, data in [("public_servers.json", public), ("groups.json", groups), ("stats.json", stats),
                    ("steam.json", steam), ("users.json", users)]:
    with open(fname, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, indent=1)
        f.write("\n")
