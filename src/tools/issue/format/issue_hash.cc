#include "issue_hash.h"

#include <nettle/sha2.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "host_files/input_file.h"

namespace foliant::issue_tool {
namespace {

std::string Hex(sha256_ctx& ctx) {
  std::array<uint8_t, SHA256_DIGEST_SIZE> digest{};
  sha256_digest(&ctx, digest.size(), digest.data());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

}  // namespace

std::string Sha256Hex(std::span<const uint8_t> bytes) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), bytes.data());
  return Hex(ctx);
}

std::string FileSha256Hex(const std::string& path) {
  // A regular file only, opened without blocking.
  const host_files::OpenedFile file = host_files::OpenRegularFile(path);
  if (file.fd < 0) return "";
  sha256_ctx ctx;
  sha256_init(&ctx);
  std::array<uint8_t, 65536> buf;
  ssize_t got;
  while ((got = ::read(file.fd, buf.data(), buf.size())) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    sha256_update(&ctx, size_t(got), buf.data());
  }
  ::close(file.fd);
  return got == 0 ? Hex(ctx) : "";
}

}  // namespace foliant::issue_tool
