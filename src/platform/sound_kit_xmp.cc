// The sound kit over libxmp. One object is one kit context: its
// configuration, its state (closed, initialised, module loaded, playing),
// one libxmp context and, while initialised with sound, the host's audio
// device, which pulls the mixed music through Render on its own thread.
//
// A call out of order (loading before the kit is initialised, playing a
// module that plays already, closing with a module loaded, ...) or with a
// handle that is not the loaded module's returns 22 "Invalid function
// arguments" and changes nothing; docs/midas-cfg.md lists every code.
//
// The music's two ends are smoothed here: a stop leaves a short faded tail
// of the module for the device to play before it closes, and peaks that
// would reach the mixer's ceiling are bent below it by a limiter.
#include "platform/sound_kit_xmp.h"

#include <strings.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "host_files/input_file.h"
#include "platform/audio_fade.h"
#include "platform/dos_folder.h"
#include "platform/midas_cfg.h"
#include "platform/pcm.h"
#include "platform/peak_scan.h"

namespace foliant::platform {

namespace {

// No module of the ProTracker family comes near this; a bigger file is
// refused as if memory had run out.
constexpr size_t kMaxModuleBytes = 64u << 20;
constexpr size_t kSignatureOffset = 1080;

// The original let loud modules clip at the mixer's ceiling; we limit
// them: samples up to the threshold pass untouched, above it the level is
// bent towards, and never onto, the ceiling. A second libxmp context
// mixes the same module at half the level, so the limiter sees how far a
// peak went past the ceiling that the first context's output stops at.
// Only a sample at the ceiling asks the second context, so it is mixed
// only until a scan of the module (on a thread of its own, started at its
// load) has proven that none ever is: most tunes then cost one context.
constexpr int32_t kLimitThreshold = 28672;
constexpr int32_t kLimitCeiling = 32766;

int16_t Limit(int32_t x) {
  const int32_t level = x < 0 ? -x : x;
  if (level <= kLimitThreshold) return static_cast<int16_t>(x);
  const int64_t over = level - kLimitThreshold, room = kLimitCeiling - kLimitThreshold;
  const auto bent = static_cast<int32_t>(kLimitThreshold + room * over / (over + room));
  return static_cast<int16_t>(x < 0 ? -bent : bent);
}

int OpenErrorCode(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return kKitFileNotFound;
    case EACCES:
    case EPERM:
      return 25;  // "Access denied"
    default:
      return kKitUnableToOpenFile;
  }
}

// Reads up to `limit` + 1 bytes of a file, so the caller can tell a file
// longer than `limit`. Returns a kit code.
int ReadKitFile(const DosFile& file, size_t limit, std::vector<uint8_t>* out) {
  if (file.memory != nullptr) {
    const std::vector<uint8_t>& bytes = file.memory->bytes;
    out->assign(bytes.begin(), bytes.begin() + std::min(bytes.size(), limit + 1));
    return kKitOk;
  }
  // A folder, named pipe or device is no file the kit can load.
  const host_files::FileRead read = host_files::ReadRegularFile(file.path, limit, out);
  if (read.refused) return kKitUnableToOpenFile;
  if (!read.opened) return OpenErrorCode(read.error);
  if (read.error != 0) return kKitUnableToReadFile;
  return kKitOk;
}

// The signatures the kit's MOD loader takes, at offset 1080.
bool HasModSignature(const std::vector<uint8_t>& data) {
  if (data.size() < kSignatureOffset + 4) return false;
  const char* s = reinterpret_cast<const char*>(data.data() + kSignatureOffset);
  auto is = [s](const char* sig) { return std::memcmp(s, sig, 4) == 0; };
  return is("M.K.") || is("M!K!") || is("FLT4") || is("OCTA") ||
         std::memcmp(s + 1, "CHN", 3) == 0 || std::memcmp(s + 2, "CH", 2) == 0 ||
         std::memcmp(s, "TDZ", 3) == 0;
}

// libxmp knows neither Octalyser's "OCTA" nor TakeTracker's "TDZ1" to
// "TDZ3"; their patterns are laid out as in an "8CHN" or "nCHN" module, so
// libxmp gets the mark it knows.
void RenameMarkForLibxmp(std::vector<uint8_t>* data) {
  uint8_t* s = data->data() + kSignatureOffset;
  if (std::memcmp(s, "OCTA", 4) == 0) {
    std::memcpy(s, "8CHN", 4);
  } else if (std::memcmp(s, "TDZ", 3) == 0 && s[3] >= '1' && s[3] <= '9') {
    s[0] = s[3];
    std::memcpy(s + 1, "CHN", 3);
  }
}

// libxmp's names of the loaders that read the ProTracker family: its MOD
// loader and its Startrekker (FLT4, FLT8) loader.
constexpr const char* kProTrackerLoaders[] = {"Amiga Protracker/Compatible", "Startrekker"};

// The original kit went by the signature alone; we ask the loader too,
// because the signature alone says little: an XM file or any other format can hold
// "M.K." at 1080. The bytes are taken only when libxmp's own test, which
// picks the loader that would load them, names one of the ProTracker
// family.
bool ProTrackerLoaderClaims(const std::vector<uint8_t>& data) {
  xmp_test_info info{};
  if (xmp_test_module_from_memory(data.data(), static_cast<long>(data.size()), &info) != 0) {
    return false;
  }
  info.type[sizeof info.type - 1] = '\0';
  for (const char* loader : kProTrackerLoaders) {
    if (std::strcmp(info.type, loader) == 0) return true;
  }
  return false;
}

class XmpSoundKit final : public SoundKit, public AudioSource {
 public:
  explicit XmpSoundKit(KitEnvironment env)
      : env_(std::move(env)), ctx_(xmp_create_context()), headroom_ctx_(xmp_create_context()) {}

  ~XmpSoundKit() override {
    CloseAll();
    scan_.reset();
    if (ctx_) xmp_free_context(ctx_);
    if (headroom_ctx_) xmp_free_context(headroom_ctx_);
  }

  XmpSoundKit(const XmpSoundKit&) = delete;
  XmpSoundKit& operator=(const XmpSoundKit&) = delete;

  int FileExists(const char* name, int* exists) override {
    int result = kKitOk;
    if (!name || !exists) {
      result = kKitInvalidArguments;
    } else {
      // Only a regular file that opens for reading exists for the kit.
      const DosFile file = Find(name);
      const host_files::OpenedFile opened =
          file.memory ? host_files::OpenedFile{} : host_files::OpenRegularFile(file.path);
      *exists = file.memory != nullptr || opened.fd >= 0 ? 1 : 0;
      if (opened.fd >= 0) ::close(opened.fd);
    }
    Log("FileExists", name, result);
    return result;
  }

  int SetDefaults() override {
    int result = kKitOk;
    if (state_ != State::kClosed) {
      result = kKitInvalidArguments;
    } else {
      config_ = KitConfig{};
    }
    Log("SetDefaults", nullptr, result);
    return result;
  }

  int LoadConfig(const char* name) override {
    const int result = DoLoadConfig(name);
    Log("LoadConfig", name, result);
    return result;
  }

  int Init() override {
    const int result = DoInit();
    Log("Init", nullptr, result);
    return result;
  }

  int LoadModule(const char* name, ModuleHandle* handle) override {
    const int result = DoLoadModule(name, handle);
    Log("LoadModule", name, result);
    return result;
  }

  int PlayModule(ModuleHandle handle) override {
    const int result = DoPlayModule(handle);
    Log("PlayModule", nullptr, result);
    return result;
  }

  int StopModule(ModuleHandle handle) override {
    const int result = DoStopModule(handle);
    Log("StopModule", nullptr, result);
    return result;
  }

  int FreeModule(ModuleHandle handle) override {
    const int result = DoFreeModule(handle);
    Log("FreeModule", nullptr, result);
    return result;
  }

  int Close() override {
    const int result = DoClose();
    Log("Close", nullptr, result);
    return result;
  }

  int CloseWhateverIsOpen() override {
    const int result = CloseAll();
    Log("CloseWhateverIsOpen", nullptr, result);
    return result;
  }

  // AudioSource: runs on the host's audio thread.
  void Render(uint8_t* out, size_t bytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t sample_bytes = static_cast<size_t>(format_.bits / 8);
    const size_t samples = bytes / sample_bytes;
    size_t done = 0;
    if (player_running_) {
      pcm_.resize(samples);
      Mix(pcm_.data(), samples);
      Encode(pcm_.data(), samples, out);
      done = samples;
    } else if (tail_at_ < tail_.size()) {
      done = std::min(samples, tail_.size() - tail_at_);
      Encode(tail_.data() + tail_at_, done, out);
      tail_at_ += done;
    }
    std::memset(out + done * sample_bytes, format_.bits == 8 ? 0x80 : 0x00,
                bytes - done * sample_bytes);
  }

  size_t TailFrames() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return (tail_.size() - tail_at_) / static_cast<size_t>(format_.channels);
  }

  bool Quiet() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return !player_running_ && tail_at_ >= tail_.size();
  }

 private:
  enum class State { kClosed, kInitialised, kModuleLoaded, kPlaying };

  // Where the kit looks for a file the program names: a bare MIDAS.CFG is
  // the per-user one when the run has one, else as the DOS finds files.
  DosFile Find(const char* name) const {
    if (!env_.setup_file.empty() && ::strcasecmp(name, kMidasCfgName) == 0)
      return DosFile{nullptr, env_.setup_file};
    return FindDosFile(env_.current_directory, env_.memory_folder.get(), name);
  }

  void Log(const char* operation, const char* name, int result) {
    if (result != kKitOk && env_.last_error) {
      *env_.last_error = {result, operation, name ? name : "", name ? Find(name).path : ""};
    }
    if (!env_.trace || !env_.trace->enabled()) return;
    std::string text = operation;
    if (name) {
      text += ' ';
      text += name;
    }
    env_.trace->Add("kit", {result}, text);
  }

  int DoLoadConfig(const char* name) {
    if (!name || state_ != State::kClosed) return kKitInvalidArguments;
    std::vector<uint8_t> bytes;
    const int read = ReadKitFile(Find(name), kMidasCfgSize, &bytes);
    if (read != kKitOk) return read;
    if (bytes.size() < kMidasCfgSize) return kKitUnexpectedEof;
    KitConfig config;
    if (!DecodeMidasCfg(bytes.data(), bytes.size(), &config, nullptr)) return kKitInvalidArguments;
    if (!CheckKitConfig(config).empty()) return kKitInvalidArguments;
    config_ = config;
    return kKitOk;
  }

  int DoInit() {
    if (state_ != State::kClosed) return kKitInvalidArguments;
    if (!ctx_) return kKitOutOfMemory;
    const OutputFormat out = ResolveOutputMode(config_.output_mode);
    AudioFormat format;
    format.rate = config_.mixing_rate;
    format.channels = out.channels;
    format.bits = out.bits;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      format_ = format;
    }
    Host* host = env_.host;
    // The host is not called with the mutex held: opening the device may
    // pull the first buffer at once, and closing it waits for Render.
    if (config_.device == kDeviceDetect) {
      // Detection never fails: without an audio device the kit runs as No
      // Sound.
      audio_open_ = host && host->HasAudioDevice() && host->OpenAudio(format, this);
    } else if (config_.device == kDeviceNoSound) {
      audio_open_ = false;
    } else {
      // The four cards of old all play through the host's audio device.
      if (!host || !host->OpenAudio(format, this)) return kKitHardwareFailure;
      audio_open_ = true;
    }
    state_ = State::kInitialised;
    return kKitOk;
  }

  // libxmp's format for the device's: the mix is 16-bit; 8-bit output is
  // made from it as libxmp makes it.
  int XmpFlags() const { return format_.channels == 1 ? XMP_FORMAT_MONO : 0; }

  // The web build runs on one thread: there the scan would hold up the
  // music, so every module keeps its second context, as exact as before.
#if defined(__EMSCRIPTEN__)
  static constexpr bool kScanOnAThread = false;
#else
  static constexpr bool kScanOnAThread = true;
#endif

  // Starts the scan of the module just loaded, with its bytes, at the
  // device's format: only a module mixed with its second context has one.
  // A module of random waveforms is not scanned and keeps its second
  // context: it differs from pass to pass, and libxmp draws its random
  // numbers from the C library's rand(), which the second context draws
  // from too (without it the first would draw other numbers) and a scan
  // beside it would.
  void StartScan(std::vector<uint8_t> module) {
    Verdict(PeakVerdict::kPending);
    if (!audio_open_ || !headroom_loaded_) return;
    if (env_.headroom_always || UsesRandomWaveform(ctx_) || !kScanOnAThread) {
      Verdict(PeakVerdict::kUnproven);
      return;
    }
    scan_ = std::make_unique<PeakScan>(std::move(module), format_.rate, XmpFlags(),
                                       [this](PeakVerdict v) { Verdict(v); });
  }

  // Ends the loaded module's scan, if it still runs; the stats keep its
  // verdict.
  void EndScan() {
    scan_.reset();
    verdict_.store(PeakVerdict::kPending, std::memory_order_release);
  }

  void Verdict(PeakVerdict v) {
    verdict_.store(v, std::memory_order_release);
    if (env_.stats) env_.stats->verdict.store(static_cast<int>(v), std::memory_order_release);
  }

  // Mixes the playing module into 16-bit samples, limited. The mutex is
  // held.
  void Mix(int16_t* pcm, size_t samples) {
    const int bytes = static_cast<int>(samples * sizeof(int16_t));
    if (samples == 0) return;
    if (xmp_play_buffer(ctx_, pcm, bytes, /*loop=*/0) != 0) {
      std::fill(pcm, pcm + samples, int16_t{0});
      return;
    }
    // Once the scan has proven that no sample reaches the ceiling, the
    // second context could change none: it is left where it is.
    if (headroom_running_ && verdict_.load(std::memory_order_acquire) == PeakVerdict::kStaysBelow)
      headroom_running_ = false;
    headroom_pcm_.resize(headroom_running_ ? samples : 0);
    const bool headroom =
        headroom_running_ && xmp_play_buffer(headroom_ctx_, headroom_pcm_.data(), bytes, 0) == 0;
    if (env_.stats) {
      env_.stats->samples.fetch_add(samples, std::memory_order_relaxed);
      if (headroom) env_.stats->headroom_samples.fetch_add(samples, std::memory_order_relaxed);
    }
    for (size_t i = 0; i < samples; ++i) {
      int32_t x = pcm[i];
      if (x > -kLimitThreshold && x < kLimitThreshold) continue;
      // At the ceiling the first context's sample is cut; the half-level
      // mix tells the peak's real height.
      if (headroom && x == INT16_MAX) x = std::max<int32_t>(x, 2 * headroom_pcm_[i]);
      if (headroom && x == INT16_MIN) x = std::min<int32_t>(x, 2 * headroom_pcm_[i]);
      pcm[i] = Limit(x);
    }
  }

  // 16-bit samples to the device's format. The mutex is held.
  void Encode(const int16_t* pcm, size_t samples, uint8_t* out) const {
    EncodeSamples(format_, pcm, samples, out);
  }

  // Mixes the tail that follows a stop and fades it out to silence. The
  // mutex is held.
  void MixTail() {
    const size_t channels = static_cast<size_t>(format_.channels);
    const size_t frames = TailFramesAt(format_.rate);
    tail_.resize(frames * channels);
    tail_at_ = 0;
    Mix(tail_.data(), tail_.size());
    FadeOut(tail_.data(), frames, channels);
  }

  int DoLoadModule(const char* name, ModuleHandle* handle) {
    if (!name || !handle || state_ != State::kInitialised) return kKitInvalidArguments;
    std::vector<uint8_t> data;
    const int read = ReadKitFile(Find(name), kMaxModuleBytes, &data);
    if (read != kKitOk) return read;
    if (data.size() > kMaxModuleBytes) return kKitOutOfMemory;
    // Only the ProTracker family is taken, whatever else libxmp could play.
    if (!HasModSignature(data)) return kKitInvalidModule;
    RenameMarkForLibxmp(&data);
    if (!ProTrackerLoaderClaims(data)) return kKitInvalidModule;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const int loaded =
          xmp_load_module_from_memory(ctx_, data.data(), static_cast<long>(data.size()));
      if (loaded == -XMP_ERROR_SYSTEM) return kKitOutOfMemory;
      if (loaded != 0) return kKitInvalidModule;
      // Without its second copy the module plays as well; its peaks are
      // then limited from the cut samples.
      headroom_loaded_ =
          headroom_ctx_ && xmp_load_module_from_memory(headroom_ctx_, data.data(),
                                                       static_cast<long>(data.size())) == 0;
    }
    StartScan(std::move(data));
    handle_ = next_handle_++;
    *handle = handle_;
    state_ = State::kModuleLoaded;
    return kKitOk;
  }

  int DoPlayModule(ModuleHandle handle) {
    if (state_ != State::kModuleLoaded || handle != handle_) return kKitInvalidArguments;
    if (audio_open_) {
      std::lock_guard<std::mutex> lock(mutex_);
      const int flags = XmpFlags();
      const int started = xmp_start_player(ctx_, format_.rate, flags);
      if (started == -XMP_ERROR_SYSTEM) return kKitOutOfMemory;
      if (started != 0) return kKitInvalidArguments;
      xmp_play_buffer(ctx_, nullptr, 0, 0);  // forget what an earlier play left buffered
      player_running_ = true;
      headroom_running_ = headroom_loaded_ &&
                          verdict_.load(std::memory_order_acquire) != PeakVerdict::kStaysBelow &&
                          xmp_start_player(headroom_ctx_, format_.rate, flags) == 0 &&
                          xmp_set_player(headroom_ctx_, XMP_PLAYER_AMP, 0) == 0;
      if (headroom_running_) xmp_play_buffer(headroom_ctx_, nullptr, 0, 0);
      tail_.clear();
      tail_at_ = 0;
    }
    state_ = State::kPlaying;
    return kKitOk;
  }

  // Stopping a loaded module that does not play is allowed and changes
  // nothing: a failure between loading and playing closes the kit by
  // stopping, freeing and closing.
  int DoStopModule(ModuleHandle handle) {
    const bool loaded = state_ == State::kPlaying || state_ == State::kModuleLoaded;
    if (!loaded || handle != handle_) return kKitInvalidArguments;
    std::lock_guard<std::mutex> lock(mutex_);
    if (player_running_) {
      MixTail();
      xmp_end_player(ctx_);
      player_running_ = false;
    }
    if (headroom_running_) {
      xmp_end_player(headroom_ctx_);
      headroom_running_ = false;
    }
    state_ = State::kModuleLoaded;
    return kKitOk;
  }

  int DoFreeModule(ModuleHandle handle) {
    if (state_ != State::kModuleLoaded || handle != handle_) return kKitInvalidArguments;
    EndScan();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      xmp_release_module(ctx_);
      if (headroom_loaded_) xmp_release_module(headroom_ctx_);
      headroom_loaded_ = false;
    }
    handle_ = 0;
    state_ = State::kInitialised;
    return kKitOk;
  }

  int DoClose() {
    if (state_ != State::kInitialised) return kKitInvalidArguments;
    if (audio_open_) {
      env_.host->CloseAudio();  // after the tail of a stop, if any
      audio_open_ = false;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tail_.clear();
      tail_at_ = 0;
    }
    state_ = State::kClosed;
    return kKitOk;
  }

  int CloseAll() {
    int first = kKitOk;
    auto note = [&first](int code) {
      if (first == kKitOk) first = code;
    };
    if (state_ == State::kPlaying) note(DoStopModule(handle_));
    if (state_ == State::kModuleLoaded) note(DoFreeModule(handle_));
    if (state_ == State::kInitialised) note(DoClose());
    return first;
  }

  KitEnvironment env_;
  KitConfig config_;
  State state_ = State::kClosed;
  bool audio_open_ = false;
  ModuleHandle handle_ = 0;
  ModuleHandle next_handle_ = 1;

  // Shared with Render on the audio thread.
  std::mutex mutex_;
  xmp_context ctx_;
  xmp_context headroom_ctx_;  // the same module at half the level
  AudioFormat format_;
  bool player_running_ = false;
  bool headroom_loaded_ = false, headroom_running_ = false;
  std::vector<int16_t> pcm_, headroom_pcm_;
  std::vector<int16_t> tail_;  // the faded tail of the last stop
  size_t tail_at_ = 0;         // samples of it already played

  // The loaded module's scan, and its verdict (set on the scan's thread).
  std::atomic<PeakVerdict> verdict_{PeakVerdict::kPending};
  std::unique_ptr<PeakScan> scan_;  // last: it ends before the rest goes
};

}  // namespace

std::unique_ptr<SoundKit> MakeXmpSoundKit(KitEnvironment env) {
  return std::make_unique<XmpSoundKit>(std::move(env));
}

}  // namespace foliant::platform
