/*
 * Passes package browsing, extraction and packing calls to addon/vpk with the paths given; only
 * the folder picker uses the App.
 */
#include "app/app_vpk.h"

#include "addon/vpk/vpk.h"
#include "app/app.h"

namespace quivlet::app {

Result<vpk::vpkListing> ListVPKFiles(App&, std::string packagePath) {
  return vpk::listVPKFiles(packagePath);
}

Result<std::string> ReadVPKTextFile(App&, std::string packagePath, std::string internalPath) {
  return vpk::readOneVPKFile(packagePath, internalPath);
}

Result<std::string> ReadVPKImageBase64(App&, std::string packagePath, std::string internalPath) {
  // Despite the Base64 name, this returns what readVPKImageDataURL gives for the file.
  return vpk::readVPKImageDataURL(packagePath, internalPath);
}

Result<std::string> ExtractVPKToDir(App&, std::string packagePath) {
  return vpk::extractVPKToDir(packagePath);
}

Result<std::string> ExtractVPKFile(App&, std::string packagePath, std::string internalPath) {
  return vpk::extractVPKFileBeside(packagePath, internalPath);
}

Result<std::string> SelectPackDir(App& app) { return app.openDirectory("选择要打包的文件夹"); }

// The folder's file list is wrapped in util::ListOrNull; an error is passed on unchanged.
Result<util::ListOrNull<vpk::VPKFileEntry>> ListDirFiles(App&, std::string folder) {
  auto files = vpk::listDirFiles(folder);
  if (!files) return std::unexpected(files.error());
  return util::ListOrNull<vpk::VPKFileEntry>{std::move(*files)};
}

Result<std::string> PackDirToVPK(App&, std::string folder) { return vpk::packDirToVPK(folder); }

}  // namespace quivlet::app
