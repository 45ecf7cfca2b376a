// References from maps to other content, and the rules that turn raw text into them.
//
// A reference is a lower-case relative path with "/" separators ("materials/x/y.vmt",
// "models/props/crate.mdl", "sound/ambient/wind.wav"). Maps name content in three ways:
// texture names in the texture string table (materials without folder or extension),
// entity key values (models, materials, particle systems) and free text anywhere in the
// entity and game lumps; each way has its own normaliser. Every normaliser answers an
// empty string when the text is not a usable path.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace quivlet::mymaps {

using refSet = std::unordered_set<std::string>;

// Trimmed, "\" → "/", lower case, no slashes at either end, no doubled slashes; empty when
// the result is "", ".", "0", "-", longer than 200 bytes, or holds a character other than
// a-z, 0-9, "-", ".", "/", "_".
std::string cleanRef(std::string_view text);

// "materials/<name>.vmt" from a texture or material name (with or without the folder and
// a ".vmt"/".vtf" extension); any other extension is refused.
std::string normalizeMaterialRef(std::string_view text);

// "models/<name>.mdl" from a model name; an extension other than ".mdl" is refused.
std::string normalizeModelRef(std::string_view text);

// A path found in free text: needs a folder; without an extension in its last segment it
// gets ".mdl" under models/ and ".vmt" under materials/.
std::string normalizeScannedRef(std::string_view text);

// The NUL-terminated string at offset (to the end when there is no NUL); empty when the
// offset is negative or not below the length.
std::string_view cStringAt(std::string_view bytes, int64_t offset);

// Every match of the free-text pattern, through normalizeScannedRef, into out.
void addScannedRefs(std::string_view bytes, refSet& out);

// Every "key" "value" pair of the entity key pattern (model, material, texture,
// particlesystem, detailmaterial) through its normaliser, then every free-text match.
void addEntityRefs(std::string_view entities, refSet& out);

}  // namespace quivlet::mymaps
