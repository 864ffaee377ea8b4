/*
 * Searches a reader run's recorded events by kind and text, and keeps a second picture of the
 * screen to check the video memory against. ScreenModel starts as the title picture and Line draws
 * text into it pixel by pixel. Mismatches then counts where the two differ.
 */
#include "reader/script.h"

namespace foliant::testing {

// The pointers lead into the trace itself, so they hold only while the run lives and its trace is
// unchanged.
std::vector<const platform::TraceEvent*> Events(const ReaderRun& run, const std::string& kind) {
  std::vector<const platform::TraceEvent*> out;
  for (const auto& e : run.pc->trace().events())
    if (e.kind == kind) out.push_back(&e);
  return out;
}

// An empty text is a prefix of everything and so matches the first event of the kind.
int IndexOf(const ReaderRun& run, const std::string& kind, const std::string& text, int from) {
  const auto& events = run.pc->trace().events();
  for (int i = from; i < int(events.size()); ++i)
    if (events[i].kind == kind && events[i].text.rfind(text, 0) == 0) return i;
  return -1;
}

std::vector<std::string> KitCalls(const ReaderRun& run, int from) {
  std::vector<std::string> out;
  const auto& events = run.pc->trace().events();
  for (int i = from; i < int(events.size()); ++i)
    if (events[i].kind == "kit") out.push_back(events[i].text);
  return out;
}

ScreenModel::ScreenModel() : pixels(640 * 480), font(FixtureFont()) {
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) pixels[y * 640 + x] = TitlePixel(x, y);
}

void ScreenModel::Line(int x, int y, uint8_t colour, const std::vector<uint8_t>& text, int slant) {
  const int n = int(text.size());
  for (int k = 0; k < n; ++k) {
    if (text[k] == ' ') continue;
    for (int r = 0; r < 14; ++r) {
      for (int b = 0; b < 8; ++b) {
        if (!(font[14 * text[k] + r] & (0x80 >> b))) continue;
        const int column = 9 * k + 1 + b - r * slant;
        // Cuts slanted ink to the line's own width; keeping the line on the screen is up to the
        // caller.
        if (column < 0 || column >= 9 * n) continue;
        pixels[(y + r) * 640 + x + column] = colour;
      }
    }
  }
}

int ScreenModel::Mismatches(const ReaderRun& run, int x1, int y1, int x2, int y2) const {
  int bad = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x)
      bad += run.pc->video_memory()[y * 640 + x] != pixels[y * 640 + x];
  return bad;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace foliant::testing
