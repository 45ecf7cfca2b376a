#include "app/app_vpk.h"

#include "addon/vpk/vpk.h"
#include "app/app.h"

namespace quivlet {

Result<ListOrNull<VPKFileEntry>> ListVPKFiles(App&, std::string packagePath) {
  auto files = listVPKFilesWithSize(packagePath);
  if (!files) return std::unexpected(files.error());
  ListOrNull<VPKFileEntry> list;
  list.items.reserve(files->size());
  for (VPKFileInfo& f : *files) list.items.push_back(VPKFileEntry{std::move(f.Path), f.Size});
  return list;
}

Result<std::string> ReadVPKTextFile(App&, std::string packagePath, std::string internalPath) {
  return readOneVPKFile(packagePath, internalPath);
}

Result<std::string> ReadVPKImageBase64(App&, std::string packagePath, std::string internalPath) {
  return readVPKImageDataURL(packagePath, internalPath);
}

Result<std::string> ExtractVPKToDir(App&, std::string packagePath) {
  return extractVPKToDir(packagePath);
}

Result<std::string> ExtractVPKFile(App&, std::string packagePath, std::string internalPath) {
  return extractVPKFileBeside(packagePath, internalPath);
}

Result<std::string> SelectPackDir(App& app) { return app.openDirectory("选择要打包的文件夹"); }

Result<ListOrNull<VPKFileEntry>> ListDirFiles(App&, std::string folder) {
  auto files = listDirFiles(folder);
  if (!files) return std::unexpected(files.error());
  return ListOrNull<VPKFileEntry>{std::move(*files)};
}

Result<std::string> PackDirToVPK(App&, std::string folder) { return packDirToVPK(folder); }

}  // namespace quivlet
