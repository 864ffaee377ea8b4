// Indexed PNGs whose pixel data is deflated in bands of rows, each band on
// its own: no match reaches back into the band above, so a band's deflated
// bytes depend on its rows alone and a band met before is not compressed
// again. A run of screens that share their frame and differ in their text
// pays for the text. The bytes are the same whatever the cache held and on
// whichever thread they were made.
#pragma once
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
  explicit PngBandCache(size_t most_bytes = size_t{16} << 20) : most_bytes_(most_bytes) {}
  PngBandCache(const PngBandCache&) = delete;
  PngBandCache& operator=(const PngBandCache&) = delete;

  // The raw deflate bytes of `rows` at zlib level `level`, ending on a
  // byte with a sync flush (so that bands follow each other), from the
  // cache or made now. Nothing when zlib fails.
  std::shared_ptr<const std::vector<uint8_t>> Deflate(std::span<const uint8_t> rows, int level);

  // Bands found in the cache and bands deflated, for the benchmarks.
  size_t hits() const;
  size_t misses() const;

 private:
  struct Band {
    size_t key;
    int level;
    std::vector<uint8_t> rows;
    std::shared_ptr<const std::vector<uint8_t>> deflated;
  };
  using Bands = std::list<Band>;
  // The band of these rows at this level, or nullptr; under mutex_.
  const Band* Find(size_t key, std::span<const uint8_t> rows, int level) const;

  size_t most_bytes_;
  mutable std::mutex mutex_;
  Bands bands_;  // oldest first
  std::unordered_multimap<size_t, Bands::iterator> by_key_;
  size_t bytes_ = 0;
  size_t hits_ = 0, misses_ = 0;
};

// The PNG bytes of an indexed picture (8 bits a pixel, filter none) with
// the palette `palette_rgb` (3 bytes an entry, 1 to 256 entries), its
// pixel data deflated in bands of kPngBandRows rows at `level` through
// `cache`. Nothing (with `error`) for a wrong size or a failure of zlib.
std::optional<std::vector<uint8_t>> EncodeIndexedPngInBands(uint32_t width, uint32_t height,
                                                            std::span<const uint8_t> indexes,
                                                            std::span<const uint8_t> palette_rgb,
                                                            int level, PngBandCache& cache,
                                                            std::string& error);

}  // namespace foliant::issue_tool
