// sample-tunes: composes the sample issue's three background tunes and
// writes them as ProTracker modules m1.dat, m2.dat and m3.dat.
//
// Every instrument is synthesised here; the tunes are written as chord
// charts, melodies and rhythm figures, and turned into patterns.
#include "tunes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mod.h"

namespace foliant::sample {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kRateC3 = 16574.27;  // the sample rate at which note C-3 plays

std::vector<int8_t> ToBytes(const std::vector<double>& wave, double peak) {
  double max = 1e-9;
  for (double v : wave) max = std::max(max, std::abs(v));
  std::vector<int8_t> out(wave.size() + wave.size() % 2);
  for (size_t i = 0; i < wave.size(); ++i)
    out[i] = int8_t(std::lround(std::clamp(wave[i] / max * peak, -127.0, 127.0)));
  return out;
}

// A pitched instrument: one cycle is `cycle` samples long (so note C-2 plays
// 8,287 / cycle Hz), `harmonics` gives the amplitude of each partial. The
// sound rises over `attack` samples, decays toward `sustain` with time
// constant `decay` and then holds in a loop of `loop_cycles` cycles.
Instrument Tone(const std::string& name, int cycle, const std::vector<double>& harmonics,
                int attack, double decay, double sustain, int loop_cycles, int volume) {
  const int body = ((attack + int(decay * 4)) / cycle + 1) * cycle;
  const int loop = loop_cycles * cycle;
  std::vector<double> wave(size_t(body + loop));
  const double tail = std::exp(-double(body - attack) / decay);
  for (int t = 0; t < body + loop; ++t) {
    double env = sustain;
    if (t < attack) {
      const double u = double(t) / attack;
      env = u * u * (3 - 2 * u);
    } else if (t < body) {
      // Lands exactly on the sustain level where the loop begins.
      const double u = double(t - attack);
      env = sustain + (1 - sustain) * (std::exp(-u / decay) - tail * u / (body - attack));
    }
    double v = 0;
    for (size_t k = 0; k < harmonics.size(); ++k)
      v += harmonics[k] * std::sin(kTwoPi * double(k + 1) * t / cycle);
    wave[size_t(t)] = env * v;
  }
  Instrument ins;
  ins.name = name;
  ins.data = ToBytes(wave, 104);
  ins.finetune = 2;  // 8,287 Hz / 32 is a little flat of C
  ins.volume = volume;
  ins.loop_start = body;
  ins.loop_length = loop;
  return ins;
}

// A chord pad: a root-position triad in just intonation, each voice doubled
// slightly sharp for a slow chorus. `ratios` are the voices' frequencies
// relative to a common base, `root_cycles` the root's cycles in the loop.
Instrument Pad(const std::string& name, std::vector<int> ratios, int root_cycles, int volume) {
  constexpr int kCycle = 64;  // the root: C-2 plays C one octave below the lead's
  const int loop = root_cycles * kCycle;
  const int attack = 3000;
  const int body = (attack / loop + 1) * loop;  // the attack runs over whole loops
  std::vector<double> wave(size_t(body + loop));
  for (int t = 0; t < body + loop; ++t) {
    double v = 0;
    for (int ratio : ratios) {
      const int cycles = root_cycles * ratio / ratios.front();
      for (int detune : {0, 1})
        for (int k = 1; k <= 4; ++k) {
          static constexpr double kPartials[] = {0, 1.0, 0.38, 0.16, 0.07};
          v += kPartials[k] * (detune ? 0.7 : 1.0) *
               std::sin(kTwoPi * double(k * (cycles + detune)) * t / loop + detune * 1.3);
        }
    }
    const double u = std::min(1.0, double(t) / attack);
    wave[size_t(t)] = v * u * u * (3 - 2 * u);
  }
  Instrument ins;
  ins.name = name;
  ins.data = ToBytes(wave, 100);
  ins.finetune = 2;
  ins.volume = volume;
  ins.loop_start = body;
  ins.loop_length = loop;
  return ins;
}

// Drums, synthesised at the rate of note C-3 and played there.
uint32_t NoiseState = 0x1234567u;
double WhiteNoise() {
  NoiseState = NoiseState * 1664525u + 1013904223u;
  return double(NoiseState >> 8) / double(1 << 23) - 1.0;
}

Instrument Drum(const std::string& name, double seconds, int volume,
                double (*sound)(double t, double noise)) {
  std::vector<double> wave(size_t(seconds * kRateC3));
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = sound(double(i) / kRateC3, WhiteNoise());
  Instrument ins;
  ins.name = name;
  ins.data = ToBytes(wave, 124);
  ins.volume = volume;
  return ins;
}

double Kick(double t, double noise) {
  // The pitch falls from 160 Hz to 45 Hz; its phase is the integral.
  const double phase = kTwoPi * (45 * t + 115 * 0.035 * (1 - std::exp(-t / 0.035)));
  return std::sin(phase) * std::exp(-t / 0.22) + noise * 0.3 * std::exp(-t / 0.003);
}

double Snare(double t, double noise) {
  static double low = 0;
  low = low * 0.55 + noise * 0.45;
  return low * 0.8 * std::exp(-t / 0.11) + std::sin(kTwoPi * 188 * t) * 0.55 * std::exp(-t / 0.045);
}

double HatClosed(double, double noise) {
  static double last = 0;
  const double high = noise - last;
  last = noise;
  return high;
}

Instrument Hat(const std::string& name, double seconds, double decay, int volume) {
  std::vector<double> wave(size_t(seconds * kRateC3));
  for (size_t i = 0; i < wave.size(); ++i) {
    const double t = double(i) / kRateC3;
    wave[i] = HatClosed(t, WhiteNoise()) * std::exp(-t / decay);
  }
  Instrument ins;
  ins.name = name;
  ins.data = ToBytes(wave, 110);
  ins.volume = volume;
  return ins;
}

// Partials of the lead voices.
std::vector<double> SoftSquare() {
  std::vector<double> h(11, 0.0);
  for (int k = 1; k <= 11; k += 2) h[size_t(k - 1)] = std::exp(-k / 7.0) / k;
  h[1] = 0.08;
  return h;
}
std::vector<double> Pulse(double duty, int count) {
  std::vector<double> h;
  for (int k = 1; k <= count; ++k)
    h.push_back(std::sin(std::numbers::pi * k * duty) / k * std::exp(-k / 9.0));
  return h;
}
std::vector<double> Saw(int count, double rolloff) {
  std::vector<double> h;
  for (int k = 1; k <= count; ++k) h.push_back(std::exp(-k / rolloff) / k);
  return h;
}

// Instrument numbers, the same in every tune.
enum : int {
  kLead = 1,
  kBass,
  kPadMajor,
  kPadMinor,
  kKick,
  kSnare,
  kHat,
  kOpenHat,
  kArp,
};

std::vector<Instrument> Instruments(int tune) {
  std::vector<Instrument> list;
  switch (tune) {
    case 1:
      list.push_back(Tone("soft square", 32, SoftSquare(), 40, 2500, 0.7, 8, 34));
      break;
    case 2:
      list.push_back(Tone("flute", 32, {1.0, 0.22, 0.09, 0.03}, 700, 5000, 0.85, 8, 40));
      break;
    default:
      list.push_back(Tone("pulse lead", 32, Pulse(0.25, 12), 20, 3000, 0.72, 8, 42));
      break;
  }
  list.push_back(Tone("bass", 64, Saw(12, tune == 2 ? 3.0 : 5.0), 16, 1400, 0.5, 8, 46));
  list.push_back(Pad("pad major", {4, 5, 6}, 128, tune == 3 ? 22 : 32));
  list.push_back(Pad("pad minor", {10, 12, 15}, 130, tune == 3 ? 22 : 32));
  list.push_back(Drum("kick", 0.36, 62, Kick));
  list.push_back(Drum("snare", 0.3, 48, Snare));
  list.push_back(Hat("hat", 0.07, 0.022, 30));
  list.push_back(Hat("open hat", 0.3, 0.12, 24));
  list.push_back(Tone("arp", 32, Pulse(0.5, 9), 8, 900, 0.45, 8, 26));
  return list;
}

// ---- The score ---------------------------------------------------------

int NoteNumber(const std::string& name) {  // "C#5" -> MIDI number
  static const std::map<char, int> kSteps = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                             {'G', 7}, {'A', 9}, {'B', 11}};
  if (name.size() < 2 || !kSteps.count(name[0])) throw std::invalid_argument("bad note " + name);
  int pc = kSteps.at(name[0]);
  size_t i = 1;
  if (name[i] == '#') ++pc, ++i;
  return 12 * (std::stoi(name.substr(i)) + 1) + pc;
}

struct Chord {
  int root = 0;  // pitch class
  bool minor = false;
};

Chord ParseChord(const std::string& name) {
  Chord c;
  c.root = NoteNumber(name.substr(0, name.size() > 1 && name[1] == '#' ? 2 : 1) + "0") % 12;
  c.minor = name.back() == 'm';
  return c;
}

// The module note (0 = C-1) of a MIDI note for an instrument whose C-1 is
// MIDI note `c1`.
int ModNote(int midi, int c1) {
  const int n = midi - c1;
  if (n < 0 || n > 35) throw std::invalid_argument("note outside the module's range");
  return n;
}

constexpr int kLeadC1 = 48;  // 32-sample cycles: C-1 is C3
constexpr int kLowC1 = 36;   // 64-sample cycles: C-1 is C2

struct Section {
  std::string chords;           // four chords, one a bar
  std::string melody;           // "E5:6 D5:2 r:4 ...", 64 rows in all; empty: no lead
  std::string drums;            // a style of DrumBars()
  std::string bass;             // a style of BassBar()
  std::string harmony = "pad";  // "pad", "arp", "fade" (pad fading out) or ""
};

// 16 steps a bar: K kick, S snare, s soft snare, h hat, o open hat.
std::vector<std::string> DrumBars(const std::string& style) {
  if (style == "intro")
    return {"K...h...K...h...", "K...h...K...h...", "K...h...K...h...", "K...h...S.S.SSSS"};
  if (style == "beat")
    return {"K.h.S.h.K.hKS.h.", "K.h.S.h.K.hKS.ho", "K.h.S.h.K.hKS.h.", "K.h.S.h.K.S.SsSS"};
  if (style == "soft")
    return {"K...h...S...h...", "K...h...S...h.h.", "K...h...S...h...", "K...h...S..hS.ss"};
  if (style == "drive")
    return {"K.hKS.hhK.hKS.ho", "K.hKS.hhK.hKS.ho", "K.hKS.hhK.hKS.ho", "K.hKS.hhSsSsSSSS"};
  if (style == "break")
    return {"K.......h.......", "K.......h.......", "K.......h.......", "K.......S.S.SSSS"};
  if (style == "end")
    return {"K.h.S.h.K.hKS.h.", "K.h.S.h.K.hKS.h.", "K...h...S...h...", "K..............."};
  return {"", "", "", ""};
}

// 16 steps a bar: R root, O its octave, F the fifth, . holds, - stops.
std::string BassBar(const std::string& style) {
  if (style == "pop") return "R.O.R.O.R.O.R.O.";
  if (style == "long") return "R.......R...F...";
  if (style == "walk") return "R.......F...O...";
  if (style == "drive") return "R.RO.RR.R.RO.RFO";
  if (style == "end") return "R...............";
  return "................";
}

void SetEffect(Cell& cell, int effect, int param) {
  cell.effect = effect;
  cell.param = param;
}

Pattern BuildPattern(const Section& s, bool last_bar_stop) {
  Pattern p;
  std::istringstream chord_words(s.chords);
  std::vector<Chord> chords;
  for (std::string w; chord_words >> w;) chords.push_back(ParseChord(w));
  if (chords.size() != 4) throw std::invalid_argument("a section has four chords: " + s.chords);

  enum { kLeadCh = 0, kDrumCh = 1, kPadCh = 2, kBassCh = 3 };

  // Lead: notes with vibrato on the long ones, rests cut the sound.
  if (!s.melody.empty()) {
    std::istringstream words(s.melody);
    int row = 0;
    for (std::string w; words >> w;) {
      const size_t colon = w.find(':');
      const std::string name = w.substr(0, colon);
      const int length = std::stoi(w.substr(colon + 1));
      if (row + length > kRows) throw std::invalid_argument("melody longer than a pattern");
      Cell& c = p.rows[size_t(row)][kLeadCh];
      if (name == "r") {
        SetEffect(c, 0xC, 0);
      } else {
        c.note = ModNote(NoteNumber(name), kLeadC1);
        c.instrument = kLead;
        if (length >= 6)
          for (int r = row + 4; r < row + length; ++r)
            SetEffect(p.rows[size_t(r)][kLeadCh], 4, 0x52);
      }
      row += length;
    }
    if (row != kRows) throw std::invalid_argument("melody of " + std::to_string(row) + " rows");
  }

  const std::vector<std::string> drums = DrumBars(s.drums);
  for (int bar = 0; bar < 4; ++bar) {
    const Chord chord = chords[size_t(bar)];
    const int base = bar * 16;
    // Drums.
    for (int step = 0; step < int(drums[size_t(bar)].size()); ++step) {
      Cell& c = p.rows[size_t(base + step)][kDrumCh];
      const char d = drums[size_t(bar)][size_t(step)];
      const int instrument = d == 'K'               ? kKick
                             : d == 'S' || d == 's' ? kSnare
                             : d == 'h'             ? kHat
                             : d == 'o'             ? kOpenHat
                                                    : 0;
      if (instrument == 0) continue;
      c.note = 24;  // C-3
      c.instrument = instrument;
      if (d == 's') SetEffect(c, 0xC, 24);
      if (d == 'h' && step % 4 != 2) SetEffect(c, 0xC, 18);  // off-beat hats are the loud ones
    }
    // Bass: the root between E2 and D#3.
    const int root = 40 + (chord.root + 8) % 12;
    const std::string figure = BassBar(s.bass);
    for (int step = 0; step < 16; ++step) {
      Cell& c = p.rows[size_t(base + step)][kBassCh];
      const char b = figure[size_t(step)];
      if (b == '-') SetEffect(c, 0xC, 0);
      if (b != 'R' && b != 'O' && b != 'F') continue;
      c.note = ModNote(root + (b == 'O' ? 12 : b == 'F' ? 7 : 0), kLowC1);
      c.instrument = kBass;
    }
    // Harmony: a held pad chord (root between E3 and D#4), or an arpeggio.
    if (s.harmony == "pad" || s.harmony == "fade") {
      const bool same = bar > 0 && chords[size_t(bar - 1)].root == chord.root &&
                        chords[size_t(bar - 1)].minor == chord.minor;
      Cell& c = p.rows[size_t(base)][kPadCh];
      if (!same) {
        c.note = ModNote(52 + (chord.root + 8) % 12, kLowC1);
        c.instrument = chord.minor ? kPadMinor : kPadMajor;
      }
      if (s.harmony == "fade" && bar == 3)
        for (int r = base + 1; r < base + 16; r += 3)
          SetEffect(p.rows[size_t(r)][kPadCh], 0xA, 0x01);
    } else if (s.harmony == "arp") {
      for (int step = 0; step < 16; step += 2) {
        Cell& c = p.rows[size_t(base + step)][kPadCh];
        c.note = ModNote(60 + chord.root, kLeadC1);
        c.instrument = kArp;
        SetEffect(c, 0, chord.minor ? 0x37 : 0x47);
        SetEffect(p.rows[size_t(base + step + 1)][kPadCh], 0, chord.minor ? 0x37 : 0x47);
      }
    }
  }
  if (last_bar_stop) {
    // The song's final chord rings out, then everything is cut at the end.
    for (int ch = 0; ch < kChannels; ++ch) {
      Cell& c = p.rows[kRows - 1][size_t(ch)];
      if (c.note < 0) SetEffect(c, 0xC, 0);
    }
  }
  return p;
}

struct Tune {
  std::string title;
  int speed, tempo;
  std::vector<Section> sections;  // the song's distinct patterns
  std::vector<int> order;         // indexes into sections
};

Module Compose(const Tune& tune, int number) {
  Module m;
  m.title = tune.title;
  m.instruments = Instruments(number);
  const int last = tune.order.back();
  for (size_t i = 0; i < tune.sections.size(); ++i)
    m.patterns.push_back(BuildPattern(tune.sections[i], int(i) == last));
  m.order = tune.order;
  // Speed and tempo at the first row of the song, in channels free there.
  Pattern& first = m.patterns[size_t(tune.order.front())];
  int placed = 0;
  const std::array<std::pair<int, int>, 2> commands = {{{0xF, tune.speed}, {0xF, tune.tempo}}};
  for (int ch = 0; ch < kChannels && placed < 2; ++ch) {
    Cell& c = first.rows[0][size_t(ch)];
    if (c.has_effect()) continue;
    SetEffect(c, commands[size_t(placed)].first, commands[size_t(placed)].second);
    ++placed;
  }
  if (placed < 2) throw std::logic_error("no room for the speed and tempo");
  return m;
}

// 1: a bright pop tune in A minor and C major, 125 BPM.
Tune TuneOne() {
  Tune t{"inkaust: poranek", 6, 125, {}, {}};
  const std::string a1 =
      "E5:6 D5:2 C5:4 B4:2 C5:2  A4:6 C5:2 F5:4 E5:2 D5:2  "
      "E5:6 G5:2 E5:4 D5:2 C5:2  D5:8 B4:4 G4:4";
  const std::string a2 =
      "E5:6 D5:2 C5:4 B4:2 C5:2  A4:6 C5:2 F5:4 A5:2 G5:2  "
      "G5:4 E5:4 C5:4 E5:2 G5:2  D5:4 E5:4 D5:4 B4:4";
  const std::string b1 = "C5:4 A4:4 C5:4 F5:4  D5:6 B4:2 G4:8  E5:4 G5:4 B5:4 G5:4  A5:12 r:4";
  const std::string b2 =
      "F5:4 E5:4 D5:4 A4:4  B4:4 D5:4 G5:4 F5:4  E5:6 D5:2 C5:4 G4:4  G#4:8 B4:4 E5:4";
  const std::string c = "A4:8 D5:8  B4:8 E5:8  C5:8 F5:4 E5:4  D5:12 r:4";
  const std::string outro = "E5:6 D5:2 C5:4 B4:2 C5:2  A4:8 C5:8  B4:8 D5:8  A4:16";
  t.sections = {
      {"Am F C G", "", "intro", "long"},           // 0
      {"Am F C G", a1, "beat", "pop"},             // 1
      {"Am F C G", a2, "beat", "pop"},             // 2
      {"F G Em Am", b1, "beat", "pop"},            // 3
      {"Dm G C E", b2, "beat", "pop"},             // 4
      {"Dm Em F G", c, "break", "long"},           // 5
      {"Am F G Am", outro, "end", "end", "fade"},  // 6
  };
  t.order = {0, 1, 2, 3, 4, 1, 2, 5, 3, 4, 2, 6};
  return t;
}

// 2: a slow ballad in D major for the flute, 100 BPM.
Tune TuneTwo() {
  Tune t{"inkaust: zmierzch", 6, 100, {}, {}};
  const std::string a1 =
      "F#5:6 E5:2 D5:4 A4:4  C#5:6 D5:2 E5:8  D5:6 C#5:2 B4:4 F#4:4  G4:4 B4:4 D5:8";
  const std::string a2 =
      "F#5:6 E5:2 D5:4 F#5:4  A5:8 G5:4 F#5:2 E5:2  F#5:6 E5:2 D5:4 B4:4  D5:4 E5:4 D5:8";
  const std::string b1 = "G5:6 F#5:2 E5:4 B4:4  D5:6 E5:2 G5:8  F#5:4 A5:4 F#5:4 D5:4  E5:12 r:4";
  const std::string b2 = "G5:4 F#5:4 E5:4 G5:4  B5:8 A5:4 G5:4  A5:6 G5:2 F#5:4 E5:4  C#5:8 E5:8";
  const std::string outro = "F#5:8 E5:4 D5:4  E5:8 C#5:8  D5:4 B4:4 G4:8  D5:16";
  t.sections = {
      {"D A Bm G", "", "", "long"},           // 0
      {"D A Bm G", a1, "soft", "walk"},       // 1
      {"D A Bm G", a2, "soft", "walk"},       // 2
      {"Em G D A", b1, "soft", "walk"},       // 3
      {"Em G A A", b2, "soft", "walk"},       // 4
      {"D A G D", outro, "", "end", "fade"},  // 5
  };
  t.order = {0, 1, 2, 3, 4, 1, 3, 4, 5};
  return t;
}

// 3: a fast chip tune in E minor with arpeggio chords, 140 BPM.
Tune TuneThree() {
  Tune t{"inkaust: pogon", 6, 140, {}, {}};
  const std::string a1 =
      "E5:2 G5:2 B5:2 G5:2 E5:2 G5:2 B5:4  C5:2 E5:2 G5:2 E5:2 C5:2 E5:2 G5:4  "
      "D5:2 F#5:2 A5:2 F#5:2 D5:2 F#5:2 A5:4  B4:2 D#5:2 F#5:2 D#5:2 B4:2 D#5:2 F#5:4";
  const std::string b1 =
      "B5:6 A5:2 G5:4 F#5:4  G5:6 F#5:2 E5:8  F#5:6 E5:2 D5:4 A4:4  B4:8 D#5:4 F#5:4";
  const std::string b2 = "E5:4 B4:4 E5:4 G5:4  A5:8 G5:4 E5:4  F#5:4 D5:4 A5:4 F#5:4  D#5:8 r:8";
  const std::string c =
      "A5:4 E5:4 C5:4 E5:4  G5:4 E5:4 C5:4 G4:4  F#5:4 D5:4 A4:4 D5:4  D#5:4 F#5:4 B5:8";
  const std::string outro = "B5:6 A5:2 G5:4 F#5:4  E5:8 G5:8  F#5:4 A5:4 D5:8  E5:16";
  t.sections = {
      {"Em C D B", "", "intro", "drive", "arp"},   // 0
      {"Em C D B", a1, "drive", "drive", "arp"},   // 1
      {"Em C D B", b1, "drive", "drive", "arp"},   // 2
      {"Em C D B", b2, "drive", "drive", "arp"},   // 3
      {"Am C D B", c, "break", "long", "pad"},     // 4
      {"Em C D Em", outro, "end", "end", "fade"},  // 5
  };
  t.order = {0, 1, 2, 3, 1, 4, 2, 3, 4, 1, 3, 5};
  return t;
}

}  // namespace

std::array<std::vector<uint8_t>, 3> SampleTunes() {
  const Tune tunes[] = {TuneOne(), TuneTwo(), TuneThree()};
  std::array<std::vector<uint8_t>, 3> out;
  for (int i = 0; i < 3; ++i) out[size_t(i)] = ModuleBytes(Compose(tunes[i], i + 1));
  return out;
}

}  // namespace foliant::sample
