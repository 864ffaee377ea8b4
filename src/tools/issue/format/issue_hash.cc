#include "issue_hash.h"

#include <nettle/sha2.h>

#include <array>
#include <cstdio>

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
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "";
  sha256_ctx ctx;
  sha256_init(&ctx);
  std::array<uint8_t, 65536> buf;
  size_t got;
  while ((got = std::fread(buf.data(), 1, buf.size(), file)) > 0)
    sha256_update(&ctx, got, buf.data());
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok ? Hex(ctx) : "";
}

}  // namespace foliant::issue_tool
