// Drawing on the banked screen of the virtual PC: GetImage and PutImage of
// the rectangles the reader copies, an article page, a page turn and a
// move in a contents list.
#include <array>
#include <string>
#include <vector>

#include "reading/article_reader.h"
#include "screen/banked_screen.h"
#include "screen/text_drawing.h"
#include "support/bench_issue.h"
#include "support/bench_main.h"

namespace foliant::bench {
namespace {

// Top-left corner and size in pixels. The benchmark names come from w and h alone, so two
// rectangles of equal size would share one name and one result.
struct Rectangle {
  const char* what;
  int16_t x, y, w, h;
};

// The text area's two saved images, the cursor's rectangle and the whole
// screen. The text-area images cross two bank boundaries each.
constexpr std::array<Rectangle, 4> kRectangles = {{
    {"upper text area", 210, 150, 399, 163},
    {"lower text area", 210, 313, 399, 123},
    {"cursor", 300, 200, 18, 21},
    {"whole screen", 0, 0, 640, 480},
}};

std::string Size(const Rectangle& r) { return std::to_string(r.w) + "x" + std::to_string(r.h); }

// Sets up a read and a write benchmark per rectangle. Each lambda holds its own copy of the
// rectangle, because it runs later, from Main.
void RegisterRectangles() {
  for (const Rectangle& r : kRectangles) {
    // One byte a pixel: the upper text area is 399 x 163 = 65037 bytes. The same count sizes the
    // memcpy baseline and the reported throughput.
    const size_t bytes = size_t(r.w) * r.h;
    const std::string baseline = MemcpyBaseline(bytes);
    const std::string get = "GetImage/" + Size(r), put = "PutImage/" + Size(r);
    benchmark::RegisterBenchmark(get.c_str(), [r, bytes](benchmark::State& state) {
      TitleScreen title(BestIssue(), /*mouse=*/false);
      std::vector<uint8_t> image(screen::ImageBytes(r.w, r.h));
      for (auto _ : state) {
        // The far corner is inclusive, hence the - 1: the upper text area ends at 210 + 399 - 1 =
        // 608 and 150 + 163 - 1 = 312, one row above the lower area's 313.
        title.state->screen.GetImage(r.x, r.y, int16_t(r.x + r.w - 1), int16_t(r.y + r.h - 1),
                                     image.data());
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
      }
      state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    });
    benchmark::RegisterBenchmark(put.c_str(), [r, bytes](benchmark::State& state) {
      TitleScreen title(BestIssue(), /*mouse=*/false);
      std::vector<uint8_t> image(screen::ImageBytes(r.w, r.h));
      // PutImage needs an image that GetImage has filled, so one is taken before timing starts;
      // each pass then puts the same pixels back in place.
      title.state->screen.GetImage(r.x, r.y, int16_t(r.x + r.w - 1), int16_t(r.y + r.h - 1),
                                   image.data());
      for (auto _ : state) {
        title.state->screen.PutImage(r.x, r.y, image.data());
        benchmark::ClobberMemory();
      }
      state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    });
    const std::string what = Size(r) + " (" + r.what + ")";
    AddFigure({"GetImage " + what, get, baseline, Clock::kReal, 0, ""});
    AddFigure({"PutImage " + what, put, baseline, Clock::kReal, 0, ""});
  }
}

// Words of about the length of the sample issue's, so a line has the
// usual share of spaces (which the drawing skips).
screen::PageLine TextLine(int seed, size_t length, bool leading_blank) {
  static const char* const kWords[] = {"czytnik", "numer",    "strona", "dyskietka", "muzyka",
                                       "moduly",  "ekran",    "tekst",  "magazyn",   "dzial",
                                       "w",       "redakcja", "i",      "scena",     "na"};
  std::string text = leading_blank ? " " : "";
  // Steps of 5 through 15 words visit three of them in turn: seed 0 gives czytnik, moduly, w, then
  // czytnik again. Seeds that differ by a multiple of 5 share the same three words.
  for (int w = seed; text.size() < length; w += 5) {
    if (!text.empty() && text.back() != ' ') text += ' ';
    text += kWords[w % 15];
  }
  // The loop stops at or past the length, so this never pads; it may cut the last word short.
  // Bytes of the line beyond the length stay 0.
  text.resize(length);
  screen::PageLine line{};
  for (size_t i = 0; i < length; ++i) line[i] = uint8_t(text[i]);
  return line;
}

screen::Page TextPage(int seed) {
  screen::Page page{};
  // Seeds 3 apart give neighbouring lines different words. TextPage(0) and TextPage(1) differ in
  // every line but the emptied one, so a page turn really changes the text.
  for (int i = 0; i < screen::kPageLines; ++i) page[i] = TextLine(seed + 3 * i, 44, false);
  // An article's paragraphs end in short lines and empty ones.
  page[6].fill(0);
  for (int c = 20; c < 44; ++c) page[12][c] = ' ';
  return page;
}

void RegisterText() {
  const std::string text_area = MemcpyBaseline(399 * 286);
  benchmark::RegisterBenchmark("DrawTextPage", [](benchmark::State& state) {
    TitleScreen title(BestIssue(), /*mouse=*/false);
    const screen::Page page = TextPage(0);
    for (auto _ : state) {
      title.state->text.DrawTextPage(page);
      benchmark::ClobberMemory();
    }
  });
  AddFigure({"DrawTextPage (two puts and 18 lines of 44 characters)", "DrawTextPage", text_area,
             Clock::kReal, 0, FallbackNote(BestIssue())});

  benchmark::RegisterBenchmark("PageTurn", [](benchmark::State& state) {
    TitleScreen title(BestIssue(), /*mouse=*/false);
    screen::TextDrawing& text = title.state->text;
    const std::array<screen::Page, 2> pages = {TextPage(0), TextPage(1)};
    uint8_t page = 1;
    for (auto _ : state) {
      // Page numbers count from 1 and the array from 0. Flipping between 1 and 2 makes each pass
      // draw a page other than the one before.
      page = page == 1 ? 2 : 1;
      const std::array<uint8_t, 13> label = reading::PageLabel(page, 20);
      // The old label has to go first, or the new one would be drawn over its pixels.
      text.RestorePageNumberArea();
      text.DrawTextLine(220, 135, issue::kTextColour, label, 1);
      text.DrawTextPage(pages[page - 1]);
      benchmark::ClobberMemory();
    }
  });
  AddFigure({"Page turn (label restore, label, DrawTextPage)", "PageTurn", text_area, Clock::kCpu,
             0, FallbackNote(BestIssue())});

  benchmark::RegisterBenchmark("ListMove", [](benchmark::State& state) {
    TitleScreen title(BestIssue(), /*mouse=*/false);
    screen::TextDrawing& text = title.state->text;
    const screen::PageLine upper = TextLine(1, 41, true), lower = TextLine(2, 41, true);
    // Only the first 41 bytes are drawn. The spans point into upper and lower, which must outlive
    // the loop.
    const std::span<const uint8_t> a(upper.data(), 41), b(lower.data(), 41);
    bool down = true;
    for (auto _ : state) {
      // The old selected line in the normal colour, the new one lit.
      text.DrawTextLine(214, 195, down ? issue::kTextColour : issue::kSelectedTextColour, a, 1);
      text.DrawTextLine(214, 210, down ? issue::kSelectedTextColour : issue::kTextColour, b, 1);
      down = !down;
      benchmark::ClobberMemory();
    }
  });
  AddFigure({"List move (two DrawTextLine of 41 characters, slant 1)", "ListMove", text_area,
             Clock::kCpu, 0, FallbackNote(BestIssue())});
}

}  // namespace
}  // namespace foliant::bench

int main(int argc, char** argv) {
  // Registration comes first, as Main runs just what has been registered by then.
  foliant::bench::RegisterRectangles();
  foliant::bench::RegisterText();
  return foliant::bench::Main(argc, argv);
}
