#include "frontend/common/program_run.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "frontend/common/open_target.h"
#include "platform_interface/exit_codes.h"

namespace foliant::frontend {
namespace {

// The host as the PC sees it: the opening walk before the host's own
// input, the last console lines kept for the advice, and a note when there
// is no sound device.
class RunHost final : public platform::Host {
 public:
  RunHost(platform::Host& host, const RunSettings& settings,
          const std::function<void(const std::string&)>& say)
      : host_(host), say_(say), walk_(settings.opening_keys) {}

  uint64_t NowMicros() override { return host_.NowMicros(); }
  void Idle(platform::VirtualPc& pc, platform::IdleReason reason, uint64_t deadline_us) override {
    if (reason == platform::IdleReason::kInput && !pc.close_requested() && walk_.Idle(pc)) return;
    host_.Idle(pc, reason, deadline_us);
  }
  // The last lines are enough to tell the end (a program that writes
  // without end keeps no more).
  void ConsoleLine(std::string_view line) override {
    if (lines_.size() == kKeptLines) lines_.erase(lines_.begin());
    lines_.emplace_back(line);
    host_.ConsoleLine(line);
  }
  bool OpenAudio(const platform::AudioFormat& format, platform::AudioSource* source) override {
    return host_.OpenAudio(format, source);
  }
  void CloseAudio() override { host_.CloseAudio(); }
  bool HasAudioDevice() override {
    const bool has = host_.HasAudioDevice();
    if (!has && !told_silent_) {
      told_silent_ = true;
      say_("foliant: no sound device: playing silently");
    }
    return has;
  }

  std::vector<std::string> TakeLines() { return std::move(lines_); }

 private:
  static constexpr size_t kKeptLines = 16;
  platform::Host& host_;
  const std::function<void(const std::string&)>& say_;
  OpeningWalk walk_;
  std::vector<std::string> lines_;
  bool told_silent_ = false;
};

// The ladder of ends: the program's own exit code, an orderly end when
// the host closed, an internal error for anything else.
int RunToEnd(platform::VirtualPc& pc, const Program& program,
             const std::function<void(const std::string&)>& say) {
  try {
    program(pc);
    say("foliant: internal error: the program returned without an exit code");
  } catch (const platform::ProgramExit& e) {
    return e.code;
  } catch (const platform::HostClosed&) {
    return exit_code::kOk;
  } catch (const std::exception& e) {
    say(std::string("foliant: internal error: ") + e.what());
  } catch (...) {
    say("foliant: internal error: an exception of no known kind");
  }
  return exit_code::kSoftware;
}

}  // namespace

RunResult RunProgram(platform::Host& host, const platform::PcConfig& config, const Program& program,
                     const KitMaker& make_kit, const RunSettings& settings) {
  const std::function<void(const std::string&)> say =
      settings.say ? settings.say
                   : [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  RunHost run_host(host, settings, say);
  RunResult result;
  {
    platform::VirtualPc pc(run_host, config);
    if (settings.trace) {
      // The PC hands the trace on each time it idles.
      pc.trace().Enable(true);
      pc.trace().set_sink(settings.trace);
    }
    if (make_kit) pc.set_sound_kit(make_kit(run_host, pc));
    if (settings.started) settings.started(pc);
    result.code = RunToEnd(pc, program, say);
    pc.trace().Flush();
    if (settings.ended) settings.ended(pc);
    // The kit goes with the PC, before the host's audio device and window.
  }
  if (settings.closed) settings.closed();
  if (settings.advice) {
    result.advice = settings.advice(RunEnd{result.code, run_host.TakeLines()});
    if (!result.advice.text.empty()) say("foliant: " + result.advice.text);
  }
  return result;
}

}  // namespace foliant::frontend
