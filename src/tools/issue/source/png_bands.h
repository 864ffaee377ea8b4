// Indexed PNGs whose pixel data is deflated in bands of rows, each band on
// its own: no match reaches back into the band above, so a band's deflated
// bytes depend on its rows alone and a band met before is not compressed
// again. A run of screens that share their frame and differ in their text
// pays for the text. The bytes are the same whatever the cache held and on
// whichever thread they were made.
#pragma once
#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace foliant::issue_tool {

// Rows a band (of up to 640 pixels: 30,768 bytes with the filter bytes,
// within deflate's 32 KiB window).
inline constexpr uint32_t kPngBandRows = 48;

// The deflated bands made so far, shared by the threads that write one
// run's pictures. It holds at most about `most_bytes` of bands (their rows
// and their deflated bytes) and forgets the oldest beyond that.
class PngBandCache {
 public:
  using Deflated = std::shared_ptr<const std::vector<uint8_t>>;

  explicit PngBandCache(size_t most_bytes = size_t{16} << 20) : most_bytes_(most_bytes) {}
  PngBandCache(const PngBandCache&) = delete;
  PngBandCache& operator=(const PngBandCache&) = delete;

  // The deflated bytes of `rows` at `level` made before, or nullptr.
  Deflated Find(std::span<const uint8_t> rows, int level);
  // Keeps `deflated`, the bytes of `rows` at `level`, and returns them.
  Deflated Keep(std::span<const uint8_t> rows, int level, std::vector<uint8_t>&& deflated);

  // Bands found and bands kept, for the benchmarks.
  size_t hits() const;
  size_t misses() const;

 private:
  struct Band {
    size_t key;
    int level;
    std::vector<uint8_t> rows;
    Deflated deflated;
  };
  using Bands = std::list<Band>;
  // The band of these rows at this level, or nullptr; under mutex_.
  const Band* Locked(size_t key, std::span<const uint8_t> rows, int level) const;

  size_t most_bytes_;
  mutable std::mutex mutex_;
  Bands bands_;  // oldest first
  std::unordered_multimap<size_t, Bands::iterator> by_key_;
  size_t bytes_ = 0;
  size_t hits_ = 0, misses_ = 0;
};

// One thread's writer of indexed PNGs (8 bits a pixel, filter none), their
// pixel data deflated in bands of kPngBandRows rows through a cache that
// the threads share. It keeps its zlib state and its rows between pictures.
class PngBandEncoder {
 public:
  PngBandEncoder(PngBandCache& cache, int level);
  ~PngBandEncoder();
  PngBandEncoder(const PngBandEncoder&) = delete;
  PngBandEncoder& operator=(const PngBandEncoder&) = delete;

  // The PNG bytes of the picture whose pixel p has palette entry
  // map[indexes[p]] (or indexes[p] without a map), with `palette_rgb` (3
  // bytes an entry, 1 to 256 entries). Nothing (with `error`) for a wrong
  // size or a failure of zlib.
  std::optional<std::vector<uint8_t>> Encode(uint32_t width, uint32_t height,
                                             std::span<const uint8_t> indexes,
                                             const std::array<uint8_t, 256>* map,
                                             std::span<const uint8_t> palette_rgb,
                                             std::string& error);

 private:
  // Appends the raw deflate of `rows`, ended on a byte by a sync flush.
  bool DeflateBand(std::span<const uint8_t> rows, std::vector<uint8_t>& out);

  PngBandCache& cache_;
  int level_;
  z_stream z_{};
  bool z_ready_ = false;
  std::vector<uint8_t> rows_;  // the picture's rows, each after its filter byte
  std::vector<uint8_t> band_;  // one band's deflated bytes
};

}  // namespace foliant::issue_tool
