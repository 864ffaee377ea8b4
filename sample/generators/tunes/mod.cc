/*
 * Turns a Module into the bytes of its file by appending to one vector: title, instrument records,
 * order table, tag, pattern cells, then sample data. Nothing is patched afterwards, so the order
 * of the pushes is the file layout. A broken limit throws, and the partial output is dropped.
 */
#include "mod.h"

#include <algorithm>
#include <stdexcept>

namespace foliant::sample {

int Period(int note) {
  // A smaller period is a higher pitch, and an octave up halves it: note 0 gives 856, note 12
  // gives 428.
  static constexpr std::array<int, 36> kPeriods = {
      856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,   // octave 1
      428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,   // octave 2
      214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};  // octave 3
  if (note < 0 || note >= 36) throw std::invalid_argument("note out of the module's range");
  return kPeriods[size_t(note)];
}

namespace {

// Writes exactly `size` bytes: longer text is cut, shorter text padded with zeros, and text that
// just fits gets no terminator.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t size) {
  for (size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

void PutWord(std::vector<uint8_t>& out, int value) {  // big-endian 16 bits
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value & 0xFF));
}

}  // namespace

std::vector<uint8_t> ModuleBytes(const Module& module) {
  if (module.instruments.size() > 31) throw std::invalid_argument("more than 31 instruments");
  if (module.patterns.empty() || module.patterns.size() > 64)
    throw std::invalid_argument("1 to 64 patterns");
  if (module.order.empty() || module.order.size() > 128)
    throw std::invalid_argument("1 to 128 orders");
  std::vector<uint8_t> out;
  PutText(out, module.title, 20);
  for (size_t i = 0; i < 31; ++i) {
    // The format has 31 fixed records of 30 bytes, so unused slots are written too.
    if (i >= module.instruments.size()) {
      PutText(out, "", 22);
      PutWord(out, 0);
      out.push_back(0);
      out.push_back(0);
      PutWord(out, 0);
      PutWord(out, 1);
      continue;
    }
    const Instrument& ins = module.instruments[i];
    // Lengths and loop points are stored as 16-bit counts of two-byte words, hence even values and
    // at most 65535 * 2 = 131070 bytes.
    if (ins.data.size() % 2 != 0 || ins.data.size() > 131070 || ins.loop_start % 2 != 0 ||
        ins.loop_length % 2 != 0 || size_t(ins.loop_start + ins.loop_length) > ins.data.size())
      throw std::invalid_argument("instrument " + ins.name + " breaks the format's limits");
    PutText(out, ins.name, 22);
    PutWord(out, int(ins.data.size() / 2));
    // Keeps the low four bits in two's complement: -1 becomes 15, -8 becomes 8.
    out.push_back(uint8_t(ins.finetune & 0x0F));
    out.push_back(uint8_t(std::clamp(ins.volume, 0, 64)));
    PutWord(out, ins.loop_length > 0 ? ins.loop_start / 2 : 0);
    // A loop length of one word means no loop.
    PutWord(out, ins.loop_length > 0 ? ins.loop_length / 2 : 1);
  }
  out.push_back(uint8_t(module.order.size()));
  out.push_back(127);  // ProTracker writes 127 here (players then restart at 0)
  for (size_t i = 0; i < 128; ++i) {
    // Unused entries name pattern 0, which exists because an empty pattern list was refused above.
    const int p = i < module.order.size() ? module.order[i] : 0;
    if (p < 0 || size_t(p) >= module.patterns.size())
      throw std::invalid_argument("order names a missing pattern");
    out.push_back(uint8_t(p));
  }
  PutText(out, "M.K.", 4);
  for (const Pattern& pattern : module.patterns)
    for (const auto& row : pattern.rows)
      for (const Cell& cell : row) {
        const int period = cell.note >= 0 ? Period(cell.note) : 0;
        if (cell.instrument < 0 || cell.instrument > 31 || cell.effect < 0 || cell.effect > 15 ||
            cell.param < 0 || cell.param > 255)
          throw std::invalid_argument("bad pattern cell");
        // The instrument number is split around the 12-bit period. Instrument 17, note 0 (856 =
        // 0x358), effect 12, param 64 give 0x13 0x58 0x1C 0x40.
        out.push_back(uint8_t((cell.instrument & 0xF0) | (period >> 8)));
        out.push_back(uint8_t(period & 0xFF));
        out.push_back(uint8_t(((cell.instrument & 0x0F) << 4) | cell.effect));
        out.push_back(uint8_t(cell.param));
      }
  for (const Instrument& ins : module.instruments)
    for (int8_t s : ins.data) out.push_back(uint8_t(s));
  return out;
}

}  // namespace foliant::sample
