// Small font files made in code: an sfnt with a name table (and optionally OS/2 and fvar
// tables) and collections of them. Only what the name readers look at is filled in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quivlet::testing_support {

struct NameRec {
  uint16_t platform, encoding, language, nameId;
  std::string text;  // UTF-8; stored as UTF-16BE unless platform 1 (raw bytes)
};

inline void putBE16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v >> 8));
  s.push_back(static_cast<char>(v & 0xFF));
}
inline void putBE32(std::string& s, uint32_t v) {
  putBE16(s, static_cast<uint16_t>(v >> 16));
  putBE16(s, static_cast<uint16_t>(v & 0xFFFF));
}
inline void setBE32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

inline std::string utf16be(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp;
    int n;
    if (c < 0x80) cp = c, n = 1;
    else if (c < 0xE0) cp = c & 0x1F, n = 2;
    else if (c < 0xF0) cp = c & 0x0F, n = 3;
    else cp = c & 0x07, n = 4;
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      putBE16(out, static_cast<uint16_t>(0xD800 + (cp >> 10)));
      putBE16(out, static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      putBE16(out, static_cast<uint16_t>(cp));
    }
  }
  return out;
}

inline std::string nameTable(const std::vector<NameRec>& recs) {
  std::string storage, t;
  putBE16(t, 0);
  putBE16(t, static_cast<uint16_t>(recs.size()));
  putBE16(t, static_cast<uint16_t>(6 + recs.size() * 12));
  for (const NameRec& r : recs) {
    std::string bytes = r.platform == 1 ? r.text : utf16be(r.text);
    putBE16(t, r.platform);
    putBE16(t, r.encoding);
    putBE16(t, r.language);
    putBE16(t, r.nameId);
    putBE16(t, static_cast<uint16_t>(bytes.size()));
    putBE16(t, static_cast<uint16_t>(storage.size()));
    storage += bytes;
  }
  return t + storage;
}

struct SfntSpec {
  std::vector<NameRec> names;
  int weight = -1;       // OS/2 weight class; -1: no OS/2 table
  bool variable = false;  // add an (empty) fvar table
  bool withName = true;
};

// One font whose table offsets are relative to `base` (its place in a collection).
inline std::string sfnt(const SfntSpec& face, uint32_t base = 0) {
  std::vector<std::pair<std::string, std::string>> tables;
  if (face.variable) tables.push_back({"fvar", std::string(16, '\0')});
  if (face.withName) tables.push_back({"name", nameTable(face.names)});
  if (face.weight >= 0) {
    std::string os2;
    putBE16(os2, 4);
    putBE16(os2, 500);
    putBE16(os2, static_cast<uint16_t>(face.weight));
    os2.resize(96, '\0');
    tables.push_back({"OS/2", os2});
  }
  std::string out;
  putBE32(out, 0x00010000);
  putBE16(out, static_cast<uint16_t>(tables.size()));
  out.append(6, '\0');
  uint32_t offset = static_cast<uint32_t>(12 + tables.size() * 16);
  std::string data;
  for (auto& [tag, bytes] : tables) {
    out += tag;
    putBE32(out, 0);
    putBE32(out, base + offset + static_cast<uint32_t>(data.size()));
    putBE32(out, static_cast<uint32_t>(bytes.size()));
    data += bytes;
    while (data.size() % 4) data.push_back('\0');
  }
  return out + data;
}

inline std::string simpleFont(const std::string& family, const std::string& localized = "",
                              int weight = 400, const std::string& sub = "Regular") {
  SfntSpec s;
  s.names.push_back({3, 1, 0x409, 1, family});
  s.names.push_back({3, 1, 0x409, 2, sub});
  if (!localized.empty()) s.names.push_back({3, 1, 0x804, 1, localized});
  s.weight = weight;
  return sfnt(s);
}

// A collection of fonts; a font given as "!" + bytes is placed as-is (damaged on purpose).
inline std::string collection(const std::vector<SfntSpec>& fonts, const std::vector<int>& damaged = {}) {
  std::string head = "ttcf";
  putBE32(head, 0x00010000);
  putBE32(head, static_cast<uint32_t>(fonts.size()));
  const uint32_t headSize = static_cast<uint32_t>(12 + fonts.size() * 4);
  std::string body;
  for (size_t i = 0; i < fonts.size(); ++i) {
    uint32_t at = headSize + static_cast<uint32_t>(body.size());
    putBE32(head, at);
    std::string f = sfnt(fonts[i], at);
    for (int d : damaged)
      if (static_cast<size_t>(d) == i) setBE32(f, 12 + 8, 0x7FFFFFF0);  // first table far away
    body += f;
  }
  return head + body;
}

}  // namespace quivlet::testing_support
