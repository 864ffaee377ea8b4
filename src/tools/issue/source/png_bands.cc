#include "png_bands.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace foliant::issue_tool {
namespace {

size_t KeyOf(std::span<const uint8_t> rows) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(rows.data()), rows.size()));
}

// Raw deflate of `rows`, ended by a sync flush: an empty stored block that
// leaves the stream on a byte, open for the next band.
std::optional<std::vector<uint8_t>> DeflateBand(std::span<const uint8_t> rows, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::vector<uint8_t> out(deflateBound(&z, uLong(rows.size())) + 16);
  z.next_in = const_cast<Bytef*>(rows.data());
  z.avail_in = uInt(rows.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int status = deflate(&z, Z_SYNC_FLUSH);
  const bool whole = status == Z_OK && z.avail_in == 0 && z.avail_out > 0;
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// A chunk of `type` holding `data`, with its length and CRC.
void PutChunk(std::vector<uint8_t>& out, const char type[4], std::span<const uint8_t> data) {
  Put32(out, uint32_t(data.size()));
  const size_t from = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, nullptr, 0);
  crc = crc32_z(crc, out.data() + from, out.size() - from);
  Put32(out, uint32_t(crc));
}

// The zlib header's FLEVEL, as zlib itself writes it for `level`.
int LevelFlag(int level) {
  if (level < 0) level = 6;
  return level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
}

}  // namespace

const PngBandCache::Band* PngBandCache::Find(size_t key, std::span<const uint8_t> rows,
                                             int level) const {
  const auto [first, last] = by_key_.equal_range(key);
  for (auto it = first; it != last; ++it) {
    const Band& band = *it->second;
    if (band.level == level && band.rows.size() == rows.size() &&
        std::memcmp(band.rows.data(), rows.data(), rows.size()) == 0)
      return &band;
  }
  return nullptr;
}

std::shared_ptr<const std::vector<uint8_t>> PngBandCache::Deflate(std::span<const uint8_t> rows,
                                                                  int level) {
  const size_t key = KeyOf(rows);
  {
    std::lock_guard lock(mutex_);
    if (const Band* band = Find(key, rows, level)) {
      ++hits_;
      return band->deflated;
    }
  }
  auto made = DeflateBand(rows, level);
  if (!made) return nullptr;
  auto deflated = std::make_shared<const std::vector<uint8_t>>(std::move(*made));
  std::lock_guard lock(mutex_);
  ++misses_;
  // Another thread may have made the same band meanwhile: the same bytes.
  if (Find(key, rows, level)) return deflated;
  bands_.push_back({key, level, std::vector<uint8_t>(rows.begin(), rows.end()), deflated});
  by_key_.emplace(key, std::prev(bands_.end()));
  bytes_ += rows.size() + deflated->size();
  while (bytes_ > most_bytes_ && bands_.size() > 1) {
    const Band& oldest = bands_.front();
    const auto [first, last] = by_key_.equal_range(oldest.key);
    for (auto it = first; it != last; ++it) {
      if (it->second == bands_.begin()) {
        by_key_.erase(it);
        break;
      }
    }
    bytes_ -= oldest.rows.size() + oldest.deflated->size();
    bands_.pop_front();
  }
  return deflated;
}

size_t PngBandCache::hits() const {
  std::lock_guard lock(mutex_);
  return hits_;
}

size_t PngBandCache::misses() const {
  std::lock_guard lock(mutex_);
  return misses_;
}

std::optional<std::vector<uint8_t>> EncodeIndexedPngInBands(uint32_t width, uint32_t height,
                                                            std::span<const uint8_t> indexes,
                                                            std::span<const uint8_t> palette_rgb,
                                                            int level, PngBandCache& cache,
                                                            std::string& error) {
  if (width == 0 || height == 0 || indexes.size() != size_t{width} * height) {
    error = "picture has the wrong number of pixels";
    return std::nullopt;
  }
  if (palette_rgb.empty() || palette_rgb.size() % 3 != 0 || palette_rgb.size() > 768) {
    error = "palette of " + std::to_string(palette_rgb.size()) + " bytes is no PNG palette";
    return std::nullopt;
  }
  // The rows as the PNG holds them: each after its filter byte (0, none).
  const size_t stride = size_t{width} + 1;
  std::vector<uint8_t> raw(stride * height, 0);
  for (size_t y = 0; y < height; ++y) std::memcpy(&raw[y * stride + 1], &indexes[y * width], width);

  // zlib's header for a 32 KiB window, the bands, an empty final block
  // (fixed codes: just its end code) and the Adler-32 of all the rows.
  const uint8_t cmf = 0x78;
  uint8_t flg = uint8_t(LevelFlag(level) << 6);
  flg = uint8_t(flg + (31 - (cmf * 256 + flg) % 31) % 31);
  std::vector<uint8_t> idat = {cmf, flg};
  const size_t band_bytes = stride * kPngBandRows;
  for (size_t from = 0; from < raw.size(); from += band_bytes) {
    const size_t size = std::min(band_bytes, raw.size() - from);
    const auto band = cache.Deflate(std::span(raw).subspan(from, size), level);
    if (!band) {
      error = "cannot compress the picture (zlib failed)";
      return std::nullopt;
    }
    idat.insert(idat.end(), band->begin(), band->end());
  }
  idat.push_back(0x03);
  idat.push_back(0x00);
  Put32(idat, uint32_t(adler32_z(adler32(0, nullptr, 0), raw.data(), raw.size())));

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.reserve(idat.size() + palette_rgb.size() + 64);
  std::vector<uint8_t> header;
  Put32(header, width);
  Put32(header, height);
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, filters, no interlace
  PutChunk(out, "IHDR", header);
  PutChunk(out, "PLTE", palette_rgb);
  PutChunk(out, "IDAT", idat);
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace foliant::issue_tool
