/*
 * Turns reference strings found in map data into canonical lower-case content paths and gathers
 * them into a refSet. cleanRef trims the text, unifies slashes and case, and rejects anything
 * outside a narrow character set. The three normalize functions then add the folder prefix and
 * extension that each kind of reference implies. addEntityRefs reads typed key/value pairs from
 * entity text and chooses a normalizer by key. It then also runs addScannedRefs, which finds
 * folder-prefixed paths anywhere in arbitrary bytes. Both regexes run in Latin-1 mode so each byte
 * is one character.
 */
#include "addon/mymaps/refs.h"

#include <re2/re2.h>

namespace quivlet::mymaps {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool refChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '/' ||
         c == '_';
}

// A dot in the first position does not count, so ".foo" is not taken as having an extension.
bool hasDotAfterFirst(std::string_view s) { return s.size() > 1 && s.find('.', 1) != s.npos; }

// Map lumps are bytes, not UTF-8 text: match byte by byte.
RE2::Options latin1Options() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

const RE2& freeTextPattern() {
  static const RE2 re(R"((?i)((?:materials|models|particles|sound|scripts)/[A-Za-z0-9_\-./]{2,200}))",
                      latin1Options());
  return re;
}

const RE2& entityKeyPattern() {
  static const RE2 re(
      R"re((?i)"(model|material|texture|particlesystem|detailmaterial)"\s*"([^"]{2,200})")re",
      latin1Options());
  return re;
}

void addIfAny(refSet& out, std::string ref) {
  if (!ref.empty()) out.insert(std::move(ref));
}

}  // namespace

std::string cleanRef(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && isSpace(text[b])) ++b;
  while (e > b && isSpace(text[e - 1])) --e;
  std::string s;
  s.reserve(e - b);
  // Backslashes become slashes, letters lower case, and runs of slashes collapse into one.
  for (size_t i = b; i < e; ++i) {
    char c = text[i];
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    // Example: " Materials\\Foo//Bar " becomes "materials/foo/bar".
    if (c == '/' && !s.empty() && s.back() == '/') continue;
    s.push_back(c);
  }
  if (!s.empty() && s.front() == '/') s.erase(0, 1);
  if (!s.empty() && s.back() == '/') s.pop_back();
  // Also rejects the values ".", "0" and "-" and anything over 200 characters.
  if (s.empty() || s == "." || s == "0" || s == "-" || s.size() > 200) return {};
  // Only lower-case letters, digits, '-', '.', '/' and '_' may remain, so an embedded space
  // rejects the whole reference.
  for (char c : s)
    if (!refChar(c)) return {};
  return s;
}

std::string normalizeMaterialRef(std::string_view text) {
  std::string s = cleanRef(text);
  if (s.empty()) return {};
  if (s.starts_with("materials/")) s.erase(0, 10);
  if (s.empty()) return {};
  // Example: "Foo/Bar.VTF" becomes "materials/foo/bar.vmt", and "foo/bar" gets the same result;
  // "foo/bar.png" keeps its dot and is rejected.
  if (hasDotAfterFirst(s)) {
    if (s.ends_with(".vmt")) s.resize(s.size() - 4);
    if (s.ends_with(".vtf")) s.resize(s.size() - 4);
    if (s.find('.') != s.npos) return {};
  }
  return "materials/" + s + ".vmt";
}

std::string normalizeModelRef(std::string_view text) {
  std::string s = cleanRef(text);
  if (s.empty()) return {};
  // Example: "props/crate" becomes "models/props/crate.mdl", while "props/crate.vtx" is rejected.
  if (hasDotAfterFirst(s) && !s.ends_with(".mdl")) return {};
  if (!s.starts_with("models/")) s.insert(0, "models/");
  if (!s.ends_with(".mdl")) s += ".mdl";
  return s;
}

std::string normalizeScannedRef(std::string_view text) {
  std::string s = cleanRef(text);
  if (s.empty()) return {};
  size_t slash = s.find('/');
  // A reference with no folder part is dropped.
  if (slash == s.npos) return {};
  // An extension in the last segment is kept as it is, for example "sound/ui/beep.wav". Otherwise
  // models/ gets ".mdl", materials/ gets ".vmt" and other folders stay bare.
  if (s.find('.', s.rfind('/') + 1) != s.npos) return s;
  std::string_view first(s.data(), slash);
  if (first == "models") s += ".mdl";
  else if (first == "materials") s += ".vmt";
  return s;
}

std::string_view cStringAt(std::string_view bytes, int64_t offset) {
  // An offset outside the bytes gives an empty view; with no NUL the rest of the bytes is
  // returned.
  if (offset < 0 || static_cast<uint64_t>(offset) >= bytes.size()) return {};
  std::string_view rest = bytes.substr(static_cast<size_t>(offset));
  size_t nul = rest.find('\0');
  return nul == rest.npos ? rest : rest.substr(0, nul);
}

void addScannedRefs(std::string_view bytes, refSet& out) {
  const RE2& re = freeTextPattern();
  re2::StringPiece text(bytes.data(), bytes.size());
  re2::StringPiece m[2];
  size_t pos = 0;
  // Example: in the bytes "xxModels/Props/Crate.mdl\0" the match is "Models/Props/Crate.mdl",
  // which cleanRef lower-cases.
  while (pos < bytes.size() && re.Match(text, pos, bytes.size(), RE2::UNANCHORED, m, 2)) {
    addIfAny(out, normalizeScannedRef(std::string_view(m[0].data(), m[0].size())));
    size_t end = static_cast<size_t>(m[0].data() - bytes.data()) + m[0].size();
    pos = end > pos ? end : pos + 1;
  }
}

void addEntityRefs(std::string_view entities, refSet& out) {
  const RE2& re = entityKeyPattern();
  re2::StringPiece text(entities.data(), entities.size());
  re2::StringPiece m[3];
  size_t pos = 0;
  std::string key;
  while (pos < entities.size() && re.Match(text, pos, entities.size(), RE2::UNANCHORED, m, 3)) {
    key.assign(m[1].data(), m[1].size());
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    std::string_view value(m[2].data(), m[2].size());
    // particlesystem values go through normalizeScannedRef, which drops a bare name with no
    // folder.
    if (key == "model") addIfAny(out, normalizeModelRef(value));
    else if (key == "particlesystem") addIfAny(out, normalizeScannedRef(value));
    else addIfAny(out, normalizeMaterialRef(value));
    size_t end = static_cast<size_t>(m[0].data() - entities.data()) + m[0].size();
    pos = end > pos ? end : pos + 1;
  }
  // The free-text pass also catches paths held under other keys; references found twice merge in
  // the set.
  addScannedRefs(entities, out);
}

}  // namespace quivlet::mymaps
