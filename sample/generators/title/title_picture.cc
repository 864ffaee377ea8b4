// sample-title: paints the sample issue's title picture and writes it as an
// indexed PNG in the title palette, ready for `foliant-issue pack`.
//
// The menu labels and the button icons are drawn in the palette entries the
// reader recolours to light them (each label and each icon in entries of its
// own, and nowhere else); everything else is painted in true colour and then
// mapped onto the free entries of the palette.
#include "title_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "canvas.h"
#include "fonts.h"
#include "input/button_bar.h"
#include "issue/issue_data.h"

namespace foliant::sample {
namespace {

struct Box {
  int x0, y0, x1, y1;  // corners included
};

// Button i's plate: the reader's rectangle of the button.
Box ButtonBox(int i) {
  const input::ButtonRect& r = input::ButtonBar[size_t(i - 1)];
  return {r.x1, r.y1, r.x2, r.y2};
}

constexpr Box kParchment = {194, 122, 625, 436};
constexpr Box kMasthead = {12, 10, 627, 116};
constexpr Box kMenuColumn = {14, 132, 186, 412};
constexpr Box kBar = {10, 440, 629, 476};

Mask RoundRect(Box b, float r) {
  Mask m;
  const float x0 = float(b.x0), y0 = float(b.y0), x1 = float(b.x1 + 1), y1 = float(b.y1 + 1);
  FillShape(m, b.x0, b.y0, b.x1, b.y1, [=](float x, float y) {
    const float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  });
  return m;
}

Mask Minus(const Mask& a, const Mask& b) {
  Mask out;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) out.ref(x, y) = std::max(0.f, a.at(x, y) - b.at(x, y));
  return out;
}

Box Grow(Box b, int d) { return {b.x0 - d, b.y0 - d, b.x1 + d, b.y1 + d}; }

// Polished gold: t = 0 at the top of a shape, 1 at its bottom.
Colour Gold(float t) {
  static const std::array<std::pair<float, Colour>, 6> kStops = {{{0.f, {255, 248, 200}},
                                                                  {0.30f, {250, 212, 96}},
                                                                  {0.52f, {214, 146, 30}},
                                                                  {0.56f, {150, 90, 14}},
                                                                  {0.75f, {222, 160, 56}},
                                                                  {1.f, {255, 226, 130}}}};
  t = std::clamp(t, 0.f, 1.f);
  for (size_t i = 1; i < kStops.size(); ++i)
    if (t <= kStops[i].first) {
      const float u = (t - kStops[i - 1].first) / (kStops[i].first - kStops[i - 1].first);
      return Mix(kStops[i - 1].second, kStops[i].second, u);
    }
  return kStops.back().second;
}

// Lighting of a raised shape: light from the top left, from the slope of
// the blurred mask.
float Relief(const Mask& height, int x, int y) {
  return (height.at(x - 1, y - 1) - height.at(x + 1, y + 1)) * 1.4f;
}

// A bevelled gold ring of width w around the box.
void GoldFrame(Canvas& c, Box b, int w, float r) {
  const Mask ring = Minus(RoundRect(Grow(b, w), r + float(w)), RoundRect(b, r));
  const Mask height = ring.Blurred(1);
  c.Paint(ring, [&](int x, int y) {
    const float light = Relief(height, x, y);
    return Add(
        Scale(Gold(0.25f + 0.5f * float(y - b.y0 + w) / float(b.y1 - b.y0 + 2 * w)), 1.f + light),
        light * 40.f);
  });
}

void Leather(Canvas& c) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const float large = Fbm(float(x), float(y), 90.f, 7);
      const float grain = Noise(float(x), float(y), 2.5f, 11);
      const float pebble = Fbm(float(x), float(y), 7.f, 13, 2);
      Colour base = Mix({40, 22, 11}, {86, 50, 26}, large);
      base = Scale(base, 0.86f + 0.2f * pebble + 0.08f * grain);
      // A soft vignette toward the screen's edges.
      const float dx = (float(x) - 320.f) / 320.f, dy = (float(y) - 240.f) / 240.f;
      c.at(x, y) = Scale(base, 1.f - 0.28f * (dx * dx + dy * dy) * 0.5f);
    }
}

void DropShadow(Canvas& c, const Mask& shape, int dx, int dy, int blur, float strength) {
  c.Darken(shape.Shifted(dx, dy).Blurred(blur), strength);
}

// About a pixel of extra weight all round, edges kept smooth.
Mask Thickened(const Mask& m) {
  Mask out = m.Blurred(1);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      out.ref(x, y) = std::clamp((out.at(x, y) - 0.12f) / 0.4f, 0.f, 1.f);
  return out;
}

// A 3.5" diskette, a little askew, left of the name, with `text` written
// on it.
void Diskette(Canvas& c, const std::string& text) {
  constexpr float cx = 62.f, cy = 58.f, angle = -0.14f;
  const float ca = std::cos(angle), sa = std::sin(angle);
  // Diskette coordinates: u to the right, v down, both -32 to 32.
  auto local = [=](float x, float y, float* u, float* v) {
    *u = (x - cx) * ca + (y - cy) * sa;
    *v = -(x - cx) * sa + (y - cy) * ca;
  };
  auto shape = [&](float lo_u, float lo_v, float hi_u, float hi_v) {
    Mask m;
    FillShape(m, 20, 16, 104, 100, [&](float x, float y) {
      float u, v;
      local(x, y, &u, &v);
      if (u < lo_u || u > hi_u || v < lo_v || v > hi_v) return false;
      return u - v <= 54.f;  // the cut corner at the top right
    });
    return m;
  };
  const Mask body = shape(-32, -32, 32, 32);
  DropShadow(c, body, 4, 5, 2, 0.7f);
  const Mask height = body.Blurred(2);
  c.Paint(body, [&](int x, int y) {
    const float light = Relief(height, x, y) * 2.2f;
    return Add(Mix({196, 44, 40}, {120, 20, 26}, float(y - 26) / 64.f), light * 110.f);
  });
  // The metal shutter with its window, and the label.
  const Mask shutter = shape(-15, -33, 15, -9);
  const Mask shutter_height = shutter.Blurred(1);
  c.Paint(shutter, [&](int x, int y) {
    return Add(Mix({236, 238, 246}, {150, 152, 168}, float(y - 22) / 26.f),
               Relief(shutter_height, x, y) * 80.f);
  });
  c.Paint(shape(3, -28, 10, -14), Colour{40, 36, 44});
  const Mask label = shape(-25, 2, 25, 33);
  c.Paint(label, [&](int x, int y) {
    float u, v;
    local(float(x) + 0.5f, float(y) + 0.5f, &u, &v);
    const bool ruled = v > 8.f && std::fmod(v - 8.f, 7.f) < 1.f && u > -21.f && u < 21.f;
    return ruled ? Colour{120, 140, 200} : Mix({252, 248, 232}, {222, 214, 190}, (v - 2.f) / 30.f);
  });
  // Handwriting on the label in the ink of a fountain pen.
  // The label has room for five letters of the small font; a longer text
  // is written smaller, centred on the same line.
  constexpr float kRoom = 40.f;
  Mask writing;
  const float width = TextWidth(kSmallFont, text, 1.f, 0.f);
  if (width <= kRoom) {
    DrawText(writing, kSmallFont, text, 45.f, 66.f, 1.f, 0.f);
  } else {
    const float scale = kRoom / width;
    DrawText(writing, kSmallFont, text, 45.f, 66.f + 8.f * (1.f - scale), scale, 0.f);
  }
  c.Paint(writing, Colour{24, 40, 140});
}

// A goose quill leaning over the right end of the masthead.
void Quill(Canvas& c) {
  // Feather coordinates: u along the shaft from the nib (0) to the top (1),
  // v across it; the shaft bends a little.
  constexpr float nx = 560.f, ny = 106.f, tx = 616.f, ty = 16.f;
  const float length = std::hypot(tx - nx, ty - ny);
  const float ax = (tx - nx) / length, ay = (ty - ny) / length;
  auto feather = [&](float x, float y, float* u_out, float* v_out) {
    const float dx = x - nx, dy = y - ny;
    const float u = (dx * ax + dy * ay) / length;
    const float v = -dx * ay + dy * ax - 10.f * u * (1.f - u);
    *u_out = u;
    *v_out = v;
  };
  Mask vane, shaft, nib;
  FillShape(vane, 520, 10, 630, 112, [&](float x, float y) {
    float u, v;
    feather(x, y, &u, &v);
    if (u < 0.22f || u > 1.f) return false;
    const float t = (u - 0.22f) / 0.78f;
    const float half = std::pow(std::sin(3.14159f * t), 0.6f) * (v < 0 ? 13.f : 8.f);
    return std::abs(v) <= half;
  });
  FillShape(shaft, 520, 10, 630, 112, [&](float x, float y) {
    float u, v;
    feather(x, y, &u, &v);
    return u >= 0.08f && u <= 1.f && std::abs(v) <= 1.1f;
  });
  FillShape(nib, 520, 60, 630, 112, [&](float x, float y) {
    float u, v;
    feather(x, y, &u, &v);
    return u >= 0.f && u < 0.1f && std::abs(v) <= 2.6f * u / 0.1f + 0.3f;
  });
  DropShadow(c, vane, 4, 4, 2, 0.6f);
  c.Paint(vane, [&](int x, int y) {
    float u, v;
    feather(float(x) + 0.5f, float(y) + 0.5f, &u, &v);
    // Barbs slanting toward the tip, lighter at the edge.
    const float barbs = 0.5f + 0.5f * std::sin((u * length - std::abs(v) * 1.6f) * 1.4f);
    const float edge = std::clamp(std::abs(v) / 12.f, 0.f, 1.f);
    Colour feather_colour = Mix({176, 180, 196}, {252, 250, 240}, 0.35f + 0.45f * edge);
    return Add(feather_colour, (barbs - 0.5f) * 34.f - (v > 0 ? 22.f : 0.f));
  });
  c.Paint(shaft, Colour{232, 214, 170});
  c.Paint(nib, [](int, int y) { return Gold(float(y - 96) / 12.f); });
}

void Masthead(Canvas& c, const TitleTexts& t) {
  const Mask band = RoundRect(kMasthead, 6.f);
  DropShadow(c, band, 4, 5, 3, 0.55f);
  c.Paint(band, [&](int x, int y) {
    const float t = float(y - kMasthead.y0) / float(kMasthead.y1 - kMasthead.y0);
    Colour ink = t < 0.62f ? Mix({6, 10, 34}, {34, 48, 112}, t / 0.62f)
                           : Mix({34, 48, 112}, {8, 12, 40}, (t - 0.62f) / 0.38f);
    const float cloud = Fbm(float(x), float(y), 60.f, 21);
    return Scale(ink, 0.8f + 0.45f * cloud);
  });
  // A scatter of stars in the ink.
  for (int i = 0; i < 70; ++i) {
    const uint32_t h = uint32_t(i) * 2654435761u;
    const int x = kMasthead.x0 + 8 + int(h % uint32_t(kMasthead.x1 - kMasthead.x0 - 16));
    const int y = kMasthead.y0 + 6 + int((h >> 12) % uint32_t(kMasthead.y1 - kMasthead.y0 - 12));
    const float bright = 0.35f + float((h >> 24) & 0xFF) / 400.f;
    c.Blend(x, y, {220, 228, 255}, bright);
    if (i % 9 == 0) {
      for (int d = 1; d <= 3; ++d) {
        const float a = bright * (1.f - float(d) / 4.f);
        c.Blend(x + d, y, {220, 228, 255}, a);
        c.Blend(x - d, y, {220, 228, 255}, a);
        c.Blend(x, y + d, {220, 228, 255}, a);
        c.Blend(x, y - d, {220, 228, 255}, a);
      }
    }
  }
  GoldFrame(c, kMasthead, 3, 6.f);
  Diskette(c, t.diskette);
  Quill(c);

  // The magazine's name: big gold letters with an outline and a shadow.
  constexpr float kScale = 3.5f, kSpacing = 4.f;
  const BitmapFont& font = kMastheadFont;
  const float width = TextWidth(font, t.name, kScale, kSpacing);
  const float x0 = std::round(320.f - width / 2.f);
  const float cap_top = 20.f, cap_bottom = 20.f + 20.f * kScale;  // the font's caps: rows 6 to 25
  Mask name;
  DrawText(name, font, t.name, x0, cap_top - 6.f * kScale, kScale, kSpacing);
  name = Thickened(name);
  DropShadow(c, name.Dilated(2), 5, 6, 2, 0.75f);
  c.Paint(name.Dilated(3).Blurred(0), Colour{26, 12, 2});
  const Mask height = name.Blurred(2);
  c.Paint(name, [&](int x, int y) {
    const float light = Relief(height, x, y) * 1.6f;
    return Add(Scale(Gold((float(y) - cap_top) / (cap_bottom - cap_top)), 1.f + 0.6f * light),
               light * 60.f);
  });
  // Glints on the letters.
  for (auto [gx, gy] : std::array<std::pair<int, int>, 3>{{{0, 0}, {3, 2}, {6, 1}}}) {
    const int cx = int(x0 + gx * (16 * kScale + kSpacing) + 12), cy = int(cap_top + 4 + gy * 3);
    for (int d = -6; d <= 6; ++d) {
      const float a = 1.f - float(std::abs(d)) / 7.f;
      c.Blend(cx + d, cy, {255, 255, 240}, a);
      c.Blend(cx, cy + d, {255, 255, 240}, a);
    }
  }

  // The tagline under the name, between two gold rules.
  Mask tag;
  const float tag_width = TextWidth(kSmallFont, t.tagline, 1.f, 1.f);
  const float tx = std::round(320.f - tag_width / 2.f);
  DrawText(tag, kSmallFont, t.tagline, tx, 94.f, 1.f, 1.f);
  DropShadow(c, tag, 1, 1, 0, 0.8f);
  c.Paint(tag, Colour{246, 232, 196});
  for (int side = 0; side < 2; ++side) {
    const int a = side == 0 ? 92 : int(tx + tag_width) + 14;
    const int b = side == 0 ? int(tx) - 14 : 548;
    Mask rule;
    FillShape(rule, a - 6, 96, b + 6, 108, [&](float x, float y) {
      const float cy = 102.5f;
      if (x >= float(a) && x <= float(b + 1) && std::abs(y - cy) <= 0.9f) return true;
      const float ex = side == 0 ? float(a) : float(b + 1);  // a diamond at the outer end
      return std::abs(x - ex) + std::abs(y - cy) * 1.3f <= 5.f;
    });
    DropShadow(c, rule, 1, 1, 0, 0.7f);
    c.Paint(rule, [&](int, int y) { return Gold(float(y - 96) / 12.f); });
  }
}

void ParchmentPanel(Canvas& c) {
  const Mask panel = RoundRect(kParchment, 3.f);
  DropShadow(c, panel, 5, 6, 3, 0.6f);
  c.Paint(panel, [&](int x, int y) {
    const float mottle = Fbm(float(x), float(y), 48.f, 31);
    const float fibre = Fbm(float(x) * 0.35f, float(y) * 3.f, 6.f, 37, 2);
    Colour p = Mix({250, 242, 216}, {236, 220, 180}, std::clamp(mottle * mottle * 1.4f, 0.f, 1.f));
    p = Add(p, (fibre - 0.5f) * 8.f);
    // Aged toward the edges: at most a light tan, so dark text reads everywhere.
    const int d =
        std::min({x - kParchment.x0, kParchment.x1 - x, y - kParchment.y0, kParchment.y1 - y});
    if (d < 14) p = Mix(p, {222, 196, 146}, std::pow(1.f - float(d) / 14.f, 2.f) * 0.8f);
    return p;
  });
  GoldFrame(c, kParchment, 2, 3.f);

  // A ruled heading to the right of the page label.
  Mask rule;
  FillShape(rule, 356, 136, 604, 148, [](float x, float y) {
    const float cy = 142.5f;
    if (x >= 362.f && x <= 600.f &&
        (std::abs(y - cy + 1.6f) <= 0.5f || std::abs(y - cy + 1.6f - 3.2f) <= 0.5f))
      return true;
    return std::abs(x - 362.f) + std::abs(y - cy) <= 4.f;
  });
  c.Paint(rule, Colour{176, 132, 82});
}

// The label of menu item `item` drawn on its tab: its capitals centred in
// the item's rows, moved as little as needed to keep every letter (accents
// and descenders too) inside the rows and columns the reader lights.
// Nothing and *why when the letters cannot fit there at all.
std::optional<Mask> PlaceLabel(int item, const std::string& text, std::string* why) {
  const BitmapFont& font = kLabelFont;
  constexpr int kCapTop = 4, kCapHeight = 15;  // rows of the capitals in the label font
  const issue::RowSpan rows = issue::kMenuLabelRows[size_t(item)];
  const float width = TextWidth(font, text);
  const int lx = int(std::round(98.5f - width / 2.f));
  const int cap_y = rows.top + (rows.bottom - rows.top + 1 - kCapHeight) / 2;
  auto draw = [&](int dx, int dy) {
    Mask label;
    DrawText(label, font, text, float(lx + dx), float(cap_y - kCapTop + dy));
    return label;
  };
  Mask label = draw(0, 0);
  Box ink = {kWidth, kHeight, -1, -1};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (label.at(x, y) >= 0.5f)
        ink = {std::min(ink.x0, x), std::min(ink.y0, y), std::max(ink.x1, x), std::max(ink.y1, y)};
  if (ink.x1 < 0) return label;
  const Box room = {issue::kMenuLabelLeft, rows.top, issue::kMenuLabelRight, rows.bottom};
  if (ink.x1 - ink.x0 > room.x1 - room.x0 || ink.y1 - ink.y0 > room.y1 - room.y0) {
    *why = "its letters need " + std::to_string(ink.x1 - ink.x0 + 1) + " x " +
           std::to_string(ink.y1 - ink.y0 + 1) + " pixels, and menu item " +
           std::to_string(item + 1) + " has " + std::to_string(room.x1 - room.x0 + 1) + " x " +
           std::to_string(room.y1 - room.y0 + 1);
    return std::nullopt;
  }
  // The shift that brings the ink inside the room (0 when it is inside).
  auto into = [](int lo, int hi, int room_lo, int room_hi) {
    return lo < room_lo ? room_lo - lo : hi > room_hi ? room_hi - hi : 0;
  };
  const int dx = into(ink.x0, ink.x1, room.x0, room.x1);
  const int dy = into(ink.y0, ink.y1, room.y0, room.y1);
  return dx == 0 && dy == 0 ? label : draw(dx, dy);
}

void MenuColumn(Canvas& c, const TitleTexts& t) {
  const Mask column = RoundRect(kMenuColumn, 6.f);
  DropShadow(c, column, 4, 5, 3, 0.55f);
  c.Darken(column, 0.38f);
  // An inner shadow along the top and left edges: the column is sunk in.
  c.Darken(Minus(column, RoundRect(Grow(kMenuColumn, -3), 4.f).Shifted(2, 2)).Blurred(2), 0.35f);
  GoldFrame(c, kMenuColumn, 2, 6.f);

  Mask heading;
  const char* kHeading =
      "SPIS TRE\xC5\x9A"
      "CI";
  const float w = TextWidth(kSmallFont, kHeading, 1.f, 2.f);
  DrawText(heading, kSmallFont, kHeading, std::round(100.f - w / 2.f), 141.f, 1.f, 2.f);
  DropShadow(c, heading, 1, 1, 0, 0.8f);
  c.Paint(heading, [](int, int y) { return Gold(float(y - 143) / 12.f); });
  Mask rule;
  FillShape(rule, 26, 160, 174, 172, [](float x, float y) {
    const float cy = 166.5f;
    if (x >= 30.f && x <= 170.f && std::abs(y - cy) <= 0.7f) return true;
    return std::abs(x - 100.f) + std::abs(y - cy) * 1.2f <= 5.f;
  });
  DropShadow(c, rule, 1, 1, 0, 0.7f);
  c.Paint(rule, [](int, int y) { return Gold(float(y - 161) / 11.f); });

  // Five parchment tabs, each with its label in its own palette entry.
  for (int item = 0; item < 5; ++item) {
    const issue::RowSpan rows = issue::kMenuLabelRows[size_t(item)];
    const int centre = (rows.top + rows.bottom) / 2;
    const Box tab = {24, centre - 13, 176, centre + 13};
    const Mask tab_mask = RoundRect(tab, 5.f);
    DropShadow(c, tab_mask, 2, 3, 1, 0.55f);
    c.Paint(tab_mask, [&](int x, int y) {
      const float t = float(y - tab.y0) / float(tab.y1 - tab.y0);
      Colour p = Mix({252, 244, 220}, {228, 208, 166}, t);
      return Add(p, (Fbm(float(x), float(y), 20.f, 41) - 0.5f) * 14.f);
    });
    const Mask tab_edge = Minus(tab_mask, RoundRect(Grow(tab, -1), 4.f));
    c.Paint(tab_edge, Colour{92, 56, 26});

    std::string why;
    const std::optional<Mask> placed = PlaceLabel(item, t.labels[size_t(item)], &why);
    if (!placed) throw std::runtime_error(why);
    const Mask& label = *placed;
    const uint8_t entry = issue::kMenuColourIndexes[size_t(item)];
    c.Darken(label.Dilated(1).Shifted(1, 2).Blurred(1), 0.3f);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        if (label.at(x, y) >= 0.5f) {
          c.Fix(x, y, entry);
        } else {
          bool next_to_ink = false;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) next_to_ink |= label.at(x + dx, y + dy) >= 0.5f;
          if (next_to_ink) c.Fix(x, y, 79);  // the labels' dark outline
        }
      }
  }
}

// The seven icons, as shapes in button coordinates (centre at 0, 0).
bool IconShape(int button, float x, float y) {
  auto capsule = [](float px, float py, float ax, float ay, float bx, float by, float r) {
    const float vx = bx - ax, vy = by - ay;
    const float t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.f, 1.f);
    const float dx = px - ax - t * vx, dy = py - ay - t * vy;
    return dx * dx + dy * dy <= r * r;
  };
  auto left_triangle = [](float px, float py, float tip, float base, float half) {
    if (px < tip || px > base) return false;
    return std::abs(py) <= half * (px - tip) / (base - tip);
  };
  switch (button) {
    case 1: {  // two beamed quavers
      auto head = [](float px, float py, float cx, float cy) {
        const float a = -0.35f, dx = px - cx, dy = py - cy;
        const float u = dx * std::cos(a) - dy * std::sin(a),
                    v = dx * std::sin(a) + dy * std::cos(a);
        return (u * u) / (5.2f * 5.2f) + (v * v) / (3.6f * 3.6f) <= 1.f;
      };
      if (head(x, y, -8.f, 6.5f) || head(x, y, 8.f, 4.5f)) return true;
      if (x >= -4.2f && x <= -2.2f && y >= -8.f && y <= 6.f) return true;
      if (x >= 11.8f && x <= 13.8f && y >= -10.f && y <= 4.f) return true;
      // The beam, rising to the right.
      const float top = -8.f - (x + 4.2f) * (2.f / 18.f);
      return x >= -4.2f && x <= 13.8f && y >= top - 0.5f && y <= top + 3.5f;
    }
    case 2:  // a cross
      return capsule(x, y, -8.f, -7.5f, 8.f, 7.5f, 2.6f) ||
             capsule(x, y, -8.f, 7.5f, 8.f, -7.5f, 2.6f);
    case 3:  // a bar, then an arrow head to the left
      return (x >= -13.f && x <= -9.f && std::abs(y) <= 9.f) ||
             left_triangle(x, y, -8.f, 11.f, 9.f);
    case 4:  // an arrow to the left
      return left_triangle(x, y, -14.f, -2.f, 9.f) ||
             (x >= -3.f && x <= 13.f && std::abs(y) <= 3.5f);
    case 6:
      return IconShape(4, -x, y);
    case 7:
      return IconShape(3, -x, y);
    default:
      return false;
  }
}

void ButtonBar(Canvas& c, const TitleTexts& t) {
  const Mask bar = RoundRect(kBar, 5.f);
  DropShadow(c, bar, 3, 3, 2, 0.5f);
  c.Darken(bar, 0.3f);
  GoldFrame(c, kBar, 2, 5.f);

  for (int i = 1; i <= 7; ++i) {
    const Box b = ButtonBox(i);
    const Mask plate = RoundRect(b, 4.f);
    DropShadow(c, plate, 1, 2, 1, 0.6f);
    const Mask height = plate.Blurred(1);
    c.Paint(plate, [&](int x, int y) {
      const float t = float(y - b.y0) / float(b.y1 - b.y0);
      const float light = Relief(height, x, y);
      return Add(Mix({118, 70, 36}, {62, 34, 16}, t), light * 90.f);
    });

    Mask icon;
    const float cx = (b.x0 + b.x1 + 1) / 2.f, cy = (b.y0 + b.y1 + 1) / 2.f;
    if (i == 5) {
      const float w = TextWidth(kLabelFont, "ENTER", 1.f, 1.f);
      DrawText(icon, kLabelFont, "ENTER", std::round(cx - w / 2.f), std::round(cy - 7.5f) - 4.f,
               1.f, 1.f);
    } else {
      FillShape(icon, b.x0, b.y0, b.x1, b.y1,
                [&](float x, float y) { return IconShape(i, x - cx, y - cy); });
    }
    Mask ink;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (icon.at(x, y) >= 0.5f) ink.ref(x, y) = 1.f;
    DropShadow(c, ink, 1, 2, 1, 0.7f);
    const uint8_t first = uint8_t(95 + i), second = uint8_t(246 + i);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        if (ink.at(x, y) < 0.5f) continue;
        if (x < b.x0 || x > b.x1 || y < b.y0 || y > b.y1)
          throw std::runtime_error("button icon leaves its rectangle");
        // The lower right rim in the first (darker) colour gives the icon depth.
        const bool rim =
            ink.at(x + 1, y) < 0.5f || ink.at(x, y + 1) < 0.5f || ink.at(x + 1, y + 1) < 0.5f;
        c.Fix(x, y, rim ? first : second);
      }
  }

  // Diamonds in the empty stretches of the bar, and the issue number.
  auto diamond = [&](float dx, float dy, float r) {
    Mask m;
    FillShape(m, int(dx - r) - 1, int(dy - r) - 1, int(dx + r) + 1, int(dy + r) + 1,
              [&](float x, float y) { return std::abs(x - dx) + std::abs(y - dy) <= r; });
    DropShadow(c, m, 1, 1, 0, 0.7f);
    const Mask height = m.Blurred(1);
    c.Paint(m, [&](int x, int y) {
      return Add(Gold(0.3f + (float(y) - dy + r) / (4.f * r)), Relief(height, x, y) * 70.f);
    });
  };
  for (float x : {32.f, 513.f, 604.f}) diamond(x, 458.5f, 6.f);
  Mask number;
  const float w = TextWidth(kSmallFont, t.number, 1.f, 1.f);
  DrawText(number, kSmallFont, t.number, std::round(185.5f - w / 2.f), 450.f, 1.f, 1.f);
  DropShadow(c, number, 1, 1, 0, 0.8f);
  c.Paint(number, [](int, int y) { return Gold(float(y - 452) / 12.f); });
}

}  // namespace

std::string MenuLabelFault(int item, const std::string& label) {
  std::string why;
  return PlaceLabel(item, label, &why) ? "" : why;
}

std::vector<uint8_t> PaintTitle(const TitleTexts& t) {
  Canvas c;
  Leather(c);
  // A gold line round the whole screen.
  GoldFrame(c, {3, 3, 636, 476}, 2, 4.f);
  Masthead(c, t);
  ParchmentPanel(c);
  MenuColumn(c, t);
  ButtonBar(c, t);

  // Painted pixels go only to entries that the reader does not reserve.
  std::vector<bool> allowed(256, true);
  for (int i : {42, 43, 44, 45, 46, 47, 78, 81, 82, 88, 95, 214, 220}) allowed[size_t(i)] = false;
  for (int i = 96; i <= 102; ++i) allowed[size_t(i)] = false;
  for (int i = 247; i <= 253; ++i) allowed[size_t(i)] = false;
  return c.Quantise(issue::kTitlePalette, allowed);
}

}  // namespace foliant::sample
