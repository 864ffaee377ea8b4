/*
 * Shows a text page, waits for a key, shrinks the text away and then runs a polling loop over a
 * banked 640x480 screen. Demo holds the screen state and draws through a single pixel accessor,
 * with a software pointer that must be taken off before anything is drawn under it. Tone is its
 * sound source: the loop sets it and the audio device pulls samples from it. Esc, a break and a
 * closed host leave through End, which returns to text mode and throws ProgramExit.
 */
#include "frontend/demo/demo_program.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace foliant::frontend {
namespace {

using platform::VirtualPc;

constexpr uint8_t kWhite = 255, kBlack = 254;
constexpr int kToneRate = 22050;

// A square wave for a quarter of a second after each Beep.
class Tone final : public platform::AudioSource {
 public:
  // hertz must lie in 1 to 11025, or the half period divides by zero here or becomes zero for
  // Render. 440 gives 22050 / 880 = 25 samples a half wave. A Beep during a sounding one restarts
  // the quarter second.
  void Beep(int hertz) {
    half_period_.store(kToneRate / (2 * hertz));
    remaining_.store(kToneRate / 4);
  }
  void Render(uint8_t* out, size_t bytes) override {
    // Read once a buffer, so a Beep that arrives midway changes the pitch from the next buffer on.
    const int half = half_period_.load();
    for (size_t i = 0; i + 1 < bytes; i += 2) {
      int16_t s = 0;
      if (remaining_.load(std::memory_order_relaxed) > 0) {
        remaining_.fetch_sub(1, std::memory_order_relaxed);
        s = (phase_ / half) % 2 ? 6000 : -6000;
        ++phase_;
      }
      out[i] = static_cast<uint8_t>(s & 0xFF);
      out[i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
    }
  }

 private:
  // Not zero even before the first Beep, since Render may load it just before that Beep sets
  // remaining_ and then divide by it.
  std::atomic<int> half_period_{50};
  std::atomic<int> remaining_{0};
  int phase_ = 0;
};

class Demo {
 public:
  explicit Demo(VirtualPc& pc) : pc_(pc) {}

  [[noreturn]] void Run() {
    pc_.WriteLine("Foliant platform demo");
    pc_.WriteLine("");
    pc_.WriteLine("  \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
    pc_.WriteLine("  \xBA 640x480x256  \xBA  arrows move the box, space beeps,");
    pc_.WriteLine(
        "  \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC  the mouse paints, Esc "
        "ends.");
    pc_.WriteLine("");
    pc_.WriteLine("Press a key to start.");
    WaitKey();
    Collapse();
    pc_.VbeSetMode(platform::kVesaMode101);
    LoadPalette();
    DrawBackground(0, 0, 639, 479);
    if (pc_.host().HasAudioDevice()) {
      audio_ = pc_.host().OpenAudio({kToneRate, 1, 16}, &tone_);
    }
    mouse_ = pc_.Reset() == platform::kMouseInstalled;
    if (mouse_) {
      pc_.SetHorizontalLimits(0, 639);
      pc_.SetVerticalLimits(0, 479);
      pc_.ShowPointer();
    }
    DrawBox();
    Loop();
  }

  // The audio closes before the throw, because the host holds a pointer to tone_, which dies with
  // this object.
  [[noreturn]] void End(int code, const char* line) {
    if (audio_) pc_.host().CloseAudio();
    audio_ = false;
    pc_.SetMode(3);
    if (line) pc_.WriteLine(line);
    throw platform::ProgramExit{code};
  }

 private:
  void WaitKey() {
    for (;;) {
      if (pc_.KeyAvailable()) {
        pc_.ReadKey();
        return;
      }
      if (pc_.TakeBreak()) End(255, "Break");
    }
  }

  // The text screen loses a scan line of every character row each second
  // frame, as the reader's start-up does it.
  void Collapse() {
    for (int i = 0; i < 28; ++i) {
      pc_.Out(platform::kCrtIndexPort, platform::kCrtMaximumScanLine);
      // The register holds the row height less one: 14, 14, 13, 13 and so on down to 1, that is 15
      // scan lines down to 2.
      pc_.Out(platform::kCrtDataPort, static_cast<uint8_t>(14 - i / 2));
      // Leaving a retrace already under way before waiting for the next one makes each pass last
      // until a new frame.
      while (pc_.In(platform::kInputStatusPort) & platform::kRetraceBit) {
      }
      while (!(pc_.In(platform::kInputStatusPort) & platform::kRetraceBit)) {
      }
    }
  }

  void LoadPalette() {
    std::array<uint8_t, 768> rgb;
    for (int i = 0; i < 256; ++i) {
      // DAC levels have 6 bits. Index 0x2A gives red 10 * 4 + 3 = 43, green 2 * 4 + 3 = 11 and
      // blue (10 ^ 2) * 4 = 32.
      rgb[3 * i] = static_cast<uint8_t>((i & 15) << 2 | 3);
      rgb[3 * i + 1] = static_cast<uint8_t>((i >> 4) << 2 | 3);
      rgb[3 * i + 2] = static_cast<uint8_t>(((i & 15) ^ (i >> 4)) << 2);
    }
    const uint8_t white[3] = {63, 63, 63}, black[3] = {0, 0, 0};
    std::copy(white, white + 3, &rgb[3 * kWhite]);
    std::copy(black, black + 3, &rgb[3 * kBlack]);
    pc_.SetDacBlock(0, 256, rgb.data());
  }

  void SelectBank(uint16_t bank) {
    if (bank == bank_) return;
    pc_.VbeSetWindow(0, bank);
    pc_.VbeSetWindow(1, bank);
    bank_ = bank;
  }

  // The bank changes in mid-row: (255, 102) is address 65535 in bank 0, (256, 102) is offset 0 of
  // bank 1. Use the reference before the next Pixel call, which may switch the window.
  uint8_t& Pixel(int x, int y) {
    const uint32_t address = static_cast<uint32_t>(y) * 640 + static_cast<uint32_t>(x);
    SelectBank(static_cast<uint16_t>(address >> 16));
    return pc_.Window()[address & 0xFFFF];
  }

  void DrawBackground(int x1, int y1, int x2, int y2) {
    for (int y = std::max(y1, 0); y <= std::min(y2, 479); ++y)
      for (int x = std::max(x1, 0); x <= std::min(x2, 639); ++x) Pixel(x, y) = DemoBackground(x, y);
  }

  void Fill(int x1, int y1, int x2, int y2, uint8_t colour) {
    for (int y = std::max(y1, 0); y <= std::min(y2, 479); ++y)
      for (int x = std::max(x1, 0); x <= std::min(x2, 639); ++x) Pixel(x, y) = colour;
  }

  void DrawBox() {
    Fill(box_x_, box_y_, box_x_ + kDemoBoxSize - 1, box_y_ + kDemoBoxSize - 1, kBlack);
    Fill(box_x_ + 2, box_y_ + 2, box_x_ + kDemoBoxSize - 3, box_y_ + kDemoBoxSize - 3, kWhite);
  }

  // The pointer: a small white square with a black rim, drawn over a saved
  // copy of what lies under it.
  void ShowCursor(int x, int y) {
    cursor_x_ = x, cursor_y_ = y;
    for (int dy = 0; dy < kDemoCursorSize; ++dy)
      for (int dx = 0; dx < kDemoCursorSize; ++dx) {
        // Only the right and bottom edges are tested; the mouse limits set in Run keep x and y
        // from going negative. HideCursor skips the same pixels, so it never restores an unsaved
        // entry.
        if (x + dx > 639 || y + dy > 479) continue;
        uint8_t& p = Pixel(x + dx, y + dy);
        under_[dy * kDemoCursorSize + dx] = p;
        const bool rim =
            dx == 0 || dy == 0 || dx == kDemoCursorSize - 1 || dy == kDemoCursorSize - 1;
        p = rim ? kBlack : kWhite;
      }
    cursor_shown_ = true;
  }

  void HideCursor() {
    if (!cursor_shown_) return;
    for (int dy = 0; dy < kDemoCursorSize; ++dy)
      for (int dx = 0; dx < kDemoCursorSize; ++dx) {
        if (cursor_x_ + dx > 639 || cursor_y_ + dy > 479) continue;
        Pixel(cursor_x_ + dx, cursor_y_ + dy) = under_[dy * kDemoCursorSize + dx];
      }
    cursor_shown_ = false;
  }

  void MoveBox(int dx, int dy) {
    // Must come first: a later restore would put old pixels over the moved box. Loop shows the
    // pointer again in the same pass.
    HideCursor();
    DrawBackground(box_x_, box_y_, box_x_ + kDemoBoxSize - 1, box_y_ + kDemoBoxSize - 1);
    box_x_ = std::clamp(box_x_ + dx, 0, 640 - kDemoBoxSize);
    box_y_ = std::clamp(box_y_ + dy, 0, 480 - kDemoBoxSize);
    DrawBox();
  }

  [[noreturn]] void Loop() {
    for (;;) {
      pc_.In(platform::kKeyboardDataPort);
      while (pc_.KeyAvailable()) {
        switch (pc_.ReadKey() >> 8) {
          case 0x01:
            End(0, "Foliant demo ended.");
          case 0x48:
            MoveBox(0, -8);
            break;
          case 0x50:
            MoveBox(0, 8);
            break;
          case 0x4B:
            MoveBox(-8, 0);
            break;
          case 0x4D:
            MoveBox(8, 0);
            break;
          case 0x39:
            // Successive beeps cycle through 440, 550, 660 and 770 hertz.
            tone_.Beep(440 + 110 * (beeps_++ % 4));
            break;
          default:
            break;
        }
      }
      if (pc_.TakeBreak()) End(255, "Break");
      if (!mouse_) continue;
      const platform::MouseStatus m = pc_.Status();
      if (m.buttons & platform::kMouseLeft) {
        HideCursor();
        Fill(m.x - 2, m.y - 2, m.x + 1, m.y + 1, kWhite);
      }
      if (m.buttons & platform::kMouseRight) {
        HideCursor();
        DrawBackground(0, 0, 639, 479);
        DrawBox();
      }
      if (!cursor_shown_ || m.x != cursor_x_ || m.y != cursor_y_) {
        HideCursor();
        ShowCursor(m.x, m.y);
      }
    }
  }

  VirtualPc& pc_;
  Tone tone_;
  bool audio_ = false;
  bool mouse_ = false;
  // No pixel lies in this bank (the last is in bank 4), so the first access always sets the
  // window.
  uint16_t bank_ = 0xFFFF;
  int box_x_ = 308, box_y_ = 228;
  int cursor_x_ = 0, cursor_y_ = 0;
  bool cursor_shown_ = false;
  std::array<uint8_t, kDemoCursorSize * kDemoCursorSize> under_{};
  int beeps_ = 0;
};

}  // namespace

void RunDemo(VirtualPc& pc) {
  // Declared outside the try, so that it is still alive for End in the handler.
  Demo demo(pc);
  try {
    demo.Run();
  } catch (const platform::HostClosed&) {
    // The window was closed or the script ended: leave as Esc does.
    demo.End(0, nullptr);
  }
}

}  // namespace foliant::frontend
