// What the fuzz targets share: a scratch folder for the files a target must
// hand over by name, a DataFile patched by the fuzz input, and a check that
// turns a broken promise into a finding.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace foliant::fuzz {

// The input being replayed, when a test (not libFuzzer) runs the target.
inline std::string& ReplayedInput() {
  static std::string name;
  return name;
}

// A finding: the target broke a promise it makes for every input.
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
  if (!ReplayedInput().empty()) std::fprintf(stderr, "fuzz: input %s\n", ReplayedInput().c_str());
  std::abort();
}
#define FUZZ_EXPECT(cond)                        \
  do {                                           \
    if (!(cond)) ::foliant::fuzz::Broken(#cond); \
  } while (0)

// A folder of files a target hands over by name: one for each target, in
// one scratch folder per process that is removed at exit.
class Folder {
 public:
  static const Folder& Of(const std::string& target) {
    static Root root;
    static std::map<std::string, std::unique_ptr<Folder>> folders;
    auto& folder = folders[target];
    if (!folder) {
      folder.reset(new Folder(root.path + "/" + target));
      std::filesystem::create_directories(folder->path_);
    }
    return *folder;
  }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, std::span<const uint8_t> bytes) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) Broken("cannot write a scratch file");
  }
  void Write(const std::string& name, const std::string& text) const {
    Write(name,
          std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }

 private:
  struct Root {
    Root() {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "foliant-fuzz-XXXXXX").string();
      if (!mkdtemp(pattern.data())) Broken("mkdtemp failed");
      path = pattern;
    }
    ~Root() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
    std::string path;
  };
  explicit Folder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// A fuzz input laid over a valid DataFile:
//   byte 0     flags: bit 0 cuts the file at the end of the patch, bit 1
//              places the patch anywhere in the file (otherwise in the
//              IndexRecord and the text records), bit 2 takes the patch as
//              the whole file
//   bytes 1-3  where the patch starts, little-endian, modulo the region
//   the rest   the patch; past the end of the file it makes the file longer
inline std::vector<uint8_t> PatchDataFile(std::vector<uint8_t> file, const uint8_t* data,
                                          size_t size) {
  if (size < 4) return file;
  const uint8_t flags = data[0];
  const uint32_t where = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16;
  const std::span<const uint8_t> patch(data + 4, size - 4);
  if (flags & 4) return {patch.begin(), patch.end()};
  constexpr uint32_t kIndexOffset = 347200, kFontOffset = 491916;
  const uint32_t offset = (flags & 2) ? where % uint32_t(file.size() + 1)
                                      : kIndexOffset + where % (kFontOffset - kIndexOffset);
  if (file.size() < offset + patch.size()) file.resize(offset + patch.size(), 0);
  std::memcpy(file.data() + offset, patch.data(), patch.size());
  if (flags & 1) file.resize(offset + patch.size());
  return file;
}

// MIDAS.CFG choosing `device` (4 = No Sound, -1 = detect).
inline std::vector<uint8_t> ConfigBytes(int16_t device, uint16_t rate = 44100, int16_t mode = 0) {
  const int16_t values[7] = {device, -1, -1, -1, -1, int16_t(rate), mode};
  std::vector<uint8_t> bytes;
  for (int16_t v : values) {
    bytes.push_back(uint8_t(uint16_t(v) & 0xFF));
    bytes.push_back(uint8_t(uint16_t(v) >> 8));
  }
  return bytes;
}

// A four-channel ProTracker module of one short pattern: row 0 plays a
// square-wave sample, row 3 breaks to the next position.
inline std::vector<uint8_t> TinyModule() {
  std::vector<uint8_t> m(1084, 0);
  std::memcpy(m.data(), "fuzz", 4);
  for (int i = 0; i < 31; ++i) m[20 + 30 * i + 29] = 1;  // no loop
  uint8_t* s = &m[20];
  std::memcpy(s, "square", 6);
  s[23] = 100;  // 200 bytes
  s[25] = 64;   // volume
  m[950] = 1;   // song length
  m[951] = 127;
  std::memcpy(&m[1080], "M.K.", 4);
  std::vector<uint8_t> pattern(64 * 4 * 4, 0);
  pattern[0] = 428 >> 8;
  pattern[1] = 428 & 0xFF;
  pattern[2] = 1 << 4;
  pattern[3 * 4 * 4 + 2] = 0x0D;  // pattern break
  m.insert(m.end(), pattern.begin(), pattern.end());
  for (int i = 0; i < 200; ++i) m.push_back(uint8_t((i / 8) % 2 ? 100 : 156));
  return m;
}

}  // namespace foliant::fuzz
