// Bound methods of the package browser: list, preview, extract and pack VPK packages.
//
// clang-format off
//   ListVPKFiles(pkg)              → [{"path","size"}] in tree order (null when empty)
//   ReadVPKTextFile(pkg, path)     → the entry's bytes as text, undecoded
//   ReadVPKImageBase64(pkg, path)  → "data:<mime>;base64,<bytes>"
//   ExtractVPKToDir(pkg)           → the folder beside the package it was unpacked into
//   ExtractVPKFile(pkg, path)      → the file written beside the package
//   SelectPackDir()                → the folder chosen in the picker, "" when cancelled
//   ListDirFiles(folder)           → [{"path","size"}] of every file below it (null when empty)
//   PackDirToVPK(folder)           → the package written beside the folder
// clang-format on
//
// Internal paths must equal the stored path exactly (as ListVPKFiles gives it).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "addon/vpk/vpk.h"
#include "util/error.h"

namespace quivlet::app {

class App;

Result<vpk::vpkListing> ListVPKFiles(App& app, std::string packagePath);
Result<std::string> ReadVPKTextFile(App& app, std::string packagePath, std::string internalPath);
Result<std::string> ReadVPKImageBase64(App& app, std::string packagePath, std::string internalPath);
Result<std::string> ExtractVPKToDir(App& app, std::string packagePath);
Result<std::string> ExtractVPKFile(App& app, std::string packagePath, std::string internalPath);
Result<std::string> SelectPackDir(App& app);
Result<util::ListOrNull<vpk::VPKFileEntry>> ListDirFiles(App& app, std::string folder);
Result<std::string> PackDirToVPK(App& app, std::string folder);

}  // namespace quivlet::app
