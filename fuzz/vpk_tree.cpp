// Fuzz target: every read pass over arbitrary package bytes. The input is the directory
// file; when its lowest bit of the first byte is set, a valid header is put in front of
// the rest so the tree walk itself is exercised rather than the signature check. The
// same bytes also serve as numbered archive 0, so archive reads run too.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "addon/vpk/vpk.h"

namespace {

const std::string& scratch() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/quivlet-fuzz-vpk-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (!made) ::abort();
    return std::string(made);
  }();
  return dir;
}

void put(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ::abort();
  if (!bytes.empty() &&
      ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    ::abort();
  ::close(fd);
}

void le32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size > 0 && (data[0] & 1)) {
    // [flags][tree size: 2 bytes][rest]: a version 1 or 2 header around the rest.
    std::string rest = size > 3 ? bytes.substr(3) : std::string();
    uint32_t tree = size > 2 ? (data[1] | (data[2] << 8)) : 0;
    uint32_t version = (data[0] & 2) ? 2 : 1;
    std::string file;
    le32(file, quivlet::vpk::kVPKSignature);
    le32(file, version);
    le32(file, tree <= rest.size() ? tree : static_cast<uint32_t>(rest.size()));
    if (version == 2) file.append(16, '\0');
    bytes = file + rest;
  }
  const std::string dirPath = scratch() + "/pak_dir.vpk";
  put(dirPath, bytes);
  put(scratch() + "/pak_000.vpk", bytes);

  auto files = quivlet::vpk::listVPKFilesWithSize(dirPath);
  if (auto reader = quivlet::vpk::openVPKReader(dirPath)) {
    int reads = 0;
    for (auto& [key, ref] : reader->entries) {
      if (++reads > 64) break;
      (void)reader->Size(key);
      (void)reader->ReadRange(key, 0, 4096);
      (void)reader->ReadRange(key, static_cast<uint32_t>(ref.preload.size()) / 2, 64);
      (void)reader->ReadRange(key, 0xFFFFFF00u, 0x200);
    }
    (void)reader->Close();
  }
  if (files && !files->empty()) {
    (void)quivlet::vpk::readOneVPKFile(dirPath, files->front().Path);
    (void)quivlet::vpk::readOneVPKFile(dirPath, files->back().Path);
  }
  (void)quivlet::vpk::readOneVPKFile(dirPath, "not/there.txt");
  return 0;
}
