/*
 * Writes indexed PNGs by joining separately deflated bands of rows into one zlib stream. Encode
 * lays out the filtered rows, asks the cache for each band and deflates only those it lacks, then
 * adds the stream's ending and checksum itself. This works because a band ends on a whole byte, is
 * not marked final and refers to nothing before it. The cache is shared between threads under its
 * mutex, while an encoder's zlib state and buffers have no lock and belong to one thread.
 */
#include "png_bands.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace foliant::issue_tool {
namespace {

size_t KeyOf(std::span<const uint8_t> rows) {
  // The hash only narrows the search; Locked compares the rows themselves, so a collision cannot
  // return another band's bytes.
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(rows.data()), rows.size()));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  // Highest byte first, as PNG and the Adler-32 trailer require.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void Put32At(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// Ends the chunk whose length field is at `at` (its type follows): its
// length and its CRC.
void EndChunk(std::vector<uint8_t>& out, size_t at) {
  // The length leaves out itself and the type, 8 bytes, while the CRC covers type and data: IHDR's
  // 13 data bytes give length 13 and a CRC over 17 bytes.
  Put32At(out, at, uint32_t(out.size() - at - 8));
  Put32(out, uint32_t(crc32_z(crc32(0, nullptr, 0), out.data() + at + 4, out.size() - at - 4)));
}

size_t StartChunk(std::vector<uint8_t>& out, const char type[4]) {
  const size_t at = out.size();
  // A placeholder that EndChunk overwrites once the data's size is known.
  Put32(out, 0);
  out.insert(out.end(), type, type + 4);
  return at;
}

// The zlib header's FLEVEL, as zlib itself writes it for `level`.
int LevelFlag(int level) {
  // zlib's default level, -1, stands for 6.
  if (level < 0) level = 6;
  return level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
}

}  // namespace

const PngBandCache::Band* PngBandCache::Locked(size_t key, std::span<const uint8_t> rows,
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

PngBandCache::Deflated PngBandCache::Find(std::span<const uint8_t> rows, int level) {
  const size_t key = KeyOf(rows);
  std::lock_guard lock(mutex_);
  const Band* band = Locked(key, rows, level);
  if (!band) return nullptr;
  ++hits_;
  // The shared pointer is copied while the lock is held, so the bytes outlive the band if another
  // thread drops it.
  return band->deflated;
}

PngBandCache::Deflated PngBandCache::Keep(std::span<const uint8_t> rows, int level,
                                          std::vector<uint8_t>&& deflated) {
  // Hashing and the allocation for the result are done before the lock is taken, to hold it
  // briefly.
  const size_t key = KeyOf(rows);
  auto kept = std::make_shared<const std::vector<uint8_t>>(std::move(deflated));
  std::lock_guard lock(mutex_);
  ++misses_;
  // Another thread may have made the same band meanwhile: the same bytes.
  if (Locked(key, rows, level)) return kept;
  bands_.push_back({key, level, std::vector<uint8_t>(rows.begin(), rows.end()), kept});
  by_key_.emplace(key, std::prev(bands_.end()));
  bytes_ += rows.size() + kept->size();
  // The newest band always stays, even when it alone exceeds the limit.
  while (bytes_ > most_bytes_ && bands_.size() > 1) {
    const Band& oldest = bands_.front();
    const auto [first, last] = by_key_.equal_range(oldest.key);
    for (auto it = first; it != last; ++it) {
      // Several bands can share a key, so the entry is matched by its list position. It must go
      // before pop_front, which invalidates that iterator.
      if (it->second == bands_.begin()) {
        by_key_.erase(it);
        break;
      }
    }
    bytes_ -= oldest.rows.size() + oldest.deflated->size();
    bands_.pop_front();
  }
  return kept;
}

size_t PngBandCache::hits() const {
  std::lock_guard lock(mutex_);
  return hits_;
}

size_t PngBandCache::misses() const {
  std::lock_guard lock(mutex_);
  return misses_;
}

PngBandEncoder::PngBandEncoder(PngBandCache& cache, int level) : cache_(cache), level_(level) {}

PngBandEncoder::~PngBandEncoder() {
  if (z_ready_) deflateEnd(&z_);
}

bool PngBandEncoder::DeflateBand(std::span<const uint8_t> rows, std::vector<uint8_t>& out) {
  // One stream for every band, reset: each band starts with no history.
  if (!z_ready_) {
    // Negative window bits give raw deflate with no header or trailer, since Encode writes one of
    // each for the whole picture.
    if (deflateInit2(&z_, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    z_ready_ = true;
  } else if (deflateReset(&z_) != Z_OK) {
    return false;
  }
  // The 16 spare bytes leave room for the empty block that a sync flush adds.
  out.resize(deflateBound(&z_, uLong(rows.size())) + 16);
  z_.next_in = const_cast<Bytef*>(rows.data());
  z_.avail_in = uInt(rows.size());
  z_.next_out = out.data();
  z_.avail_out = uInt(out.size());
  const int status = deflate(&z_, Z_SYNC_FLUSH);
  // Output space left over shows that the flush finished; a full buffer could mean bytes still
  // pending inside zlib.
  const bool whole = status == Z_OK && z_.avail_in == 0 && z_.avail_out > 0;
  out.resize(out.size() - z_.avail_out);
  return whole;
}

std::optional<std::vector<uint8_t>> PngBandEncoder::Encode(uint32_t width, uint32_t height,
                                                           std::span<const uint8_t> indexes,
                                                           const std::array<uint8_t, 256>* map,
                                                           std::span<const uint8_t> palette_rgb,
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
  // Kept between calls, so a picture no larger than an earlier one needs no new allocation.
  rows_.resize(stride * height);
  for (size_t y = 0; y < height; ++y) {
    uint8_t* row = &rows_[y * stride];
    const uint8_t* from = &indexes[y * width];
    row[0] = 0;
    if (map) {
      for (size_t x = 0; x < width; ++x) row[1 + x] = (*map)[from[x]];
    } else {
      std::memcpy(row + 1, from, width);
    }
  }

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.reserve(rows_.size() / 2 + palette_rgb.size() + 64);
  size_t at = StartChunk(out, "IHDR");
  Put32(out, width);
  Put32(out, height);
  out.insert(out.end(), {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, filters, no interlace
  EndChunk(out, at);
  at = StartChunk(out, "PLTE");
  out.insert(out.end(), palette_rgb.begin(), palette_rgb.end());
  EndChunk(out, at);
  // zlib's header for a 32 KiB window, the bands, an empty final block
  // (fixed codes: just its end code) and the Adler-32 of all the rows.
  at = StartChunk(out, "IDAT");
  const uint8_t cmf = 0x78;
  // FLEVEL sits in the top two bits of the header's second byte.
  const uint8_t flevel = uint8_t(LevelFlag(level_) << 6);
  out.push_back(cmf);
  // The low bits make the two header bytes, read as one number, a multiple of 31. At level 6,
  // 0x7880 leaves 3, so 28 is added and the byte becomes 0x9C.
  out.push_back(uint8_t(flevel + (31 - (cmf * 256 + flevel) % 31) % 31));
  const size_t band_bytes = stride * kPngBandRows;
  // The last band may be shorter: 100 rows make bands of 48, 48 and 4.
  for (size_t from = 0; from < rows_.size(); from += band_bytes) {
    const std::span<const uint8_t> rows =
        std::span(rows_).subspan(from, std::min(band_bytes, rows_.size() - from));
    PngBandCache::Deflated band = cache_.Find(rows, level_);
    if (!band) {
      if (!DeflateBand(rows, band_)) {
        error = "cannot compress the picture (zlib failed)";
        return std::nullopt;
      }
      // Keep takes over the vector it is given, so it gets a copy and band_ keeps its capacity for
      // the next band.
      band = cache_.Keep(rows, level_, std::vector<uint8_t>(band_));
    }
    out.insert(out.end(), band->begin(), band->end());
  }
  // Bits 1 (final), 01 (fixed codes) and seven zeros (end of block) fill ten bits, padded to these
  // two bytes.
  out.push_back(0x03);
  out.push_back(0x00);
  // Taken over the uncompressed rows with their filter bytes, across all bands, so it is computed
  // for each picture even when every band came from the cache.
  Put32(out, uint32_t(adler32_z(adler32(0, nullptr, 0), rows_.data(), rows_.size())));
  EndChunk(out, at);
  at = StartChunk(out, "IEND");
  EndChunk(out, at);
  return out;
}

}  // namespace foliant::issue_tool
