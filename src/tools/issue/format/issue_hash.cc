#include "issue_hash.h"

#include <nettle/sha2.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "common/shared_library.h"
#include "host_files/input_file.h"

namespace foliant::issue_tool {
namespace {

// nettle, loaded when a hash is first asked for: most runs of the reader
// never hash the issue (only --resume does), and a linked nettle costs each
// of them about 0.25 MiB resident. It stays loaded for the run.
class Nettle {
 public:
  static const Nettle& Get() {
    static const Nettle nettle;
    return nettle;
  }
  bool loaded() const { return init && update && digest; }

  decltype(&::nettle_sha256_init) init = nullptr;
  decltype(&::nettle_sha256_update) update = nullptr;
  decltype(&::nettle_sha256_digest) digest = nullptr;

 private:
  Nettle() : library_(FOLIANT_NETTLE_SONAME) {
    if (!library_.loaded()) {
      std::fprintf(stderr, "%s\n", library_.load_error().c_str());
      return;
    }
    library_.Bind(init, "nettle_sha256_init");
    library_.Bind(update, "nettle_sha256_update");
    library_.Bind(digest, "nettle_sha256_digest");
  }
  common::SharedLibrary library_;
};

// SHA-256 over pieces fed in turn; "" when nettle cannot be loaded.
class Sha256 {
 public:
  Sha256() : nettle_(Nettle::Get()) {
    if (nettle_.loaded()) nettle_.init(&ctx_);
  }
  void Add(const uint8_t* data, size_t size) {
    if (nettle_.loaded()) nettle_.update(&ctx_, size, data);
  }
  std::string Hex() {
    if (!nettle_.loaded()) return "";
    std::array<uint8_t, SHA256_DIGEST_SIZE> digest{};
    nettle_.digest(&ctx_, digest.size(), digest.data());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : digest) {
      hex += kHex[byte >> 4];
      hex += kHex[byte & 15];
    }
    return hex;
  }

 private:
  const Nettle& nettle_;
  sha256_ctx ctx_;
};

}  // namespace

std::string Sha256Hex(std::span<const uint8_t> bytes) {
  Sha256 sha;
  sha.Add(bytes.data(), bytes.size());
  return sha.Hex();
}

std::string FileSha256Hex(const std::string& path) {
  // A regular file only, opened without blocking.
  const host_files::OpenedFile file = host_files::OpenRegularFile(path);
  if (file.fd < 0) return "";
  Sha256 sha;
  std::array<uint8_t, 65536> buf;
  ssize_t got;
  while ((got = ::read(file.fd, buf.data(), buf.size())) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    sha.Add(buf.data(), size_t(got));
  }
  ::close(file.fd);
  return got == 0 ? sha.Hex() : "";
}

}  // namespace foliant::issue_tool
