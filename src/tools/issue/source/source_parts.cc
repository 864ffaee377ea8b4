/*
 * Gives the readers of source files their common steps: loading capped files, checking pictures,
 * preparing lines and encoding text. A fault that ends a file is thrown as a FileStop by Fail,
 * while one that lets the reading go on is added to the FaultLog. Text passes through PrepareLine
 * and then TextEncoder::Encode, and both carry the source column along, so a fault found in an
 * encoded character still points at the place in the file it came from.
 */
#include "source_parts.h"

#include <algorithm>

#include "text_nfc.h"

namespace foliant::issue_tool::source_files {

SourceFault MakeFault(const fs::path& file, Pos pos, std::string message, int code) {
  SourceFault f;
  f.file = file.string();
  f.line = pos.line;
  f.column = pos.column;
  f.message = std::move(message);
  f.exit_code = code;
  return f;
}

void Fail(const fs::path& file, const std::string& message, int code) {
  throw FileStop{MakeFault(file, {}, message, code)};
}
void Fail(const tools::FileFault& fault) {
  SourceFault f;
  f.message = fault.message;  // names the file already
  f.exit_code = fault.exit_code;
  throw FileStop{std::move(f)};
}

// Groups the faults by line in a sorted map, then walks the bytes once in step with it and stops
// after the last wanted line. The pointers into faults_ hold because nothing is added meanwhile.
void FaultLog::FillLines(const fs::path& file, const std::string& bytes) {
  const std::string name = file.string();
  std::map<int, std::vector<SourceFault*>> wanted;
  for (SourceFault& f : faults_)
    if (f.file == name && f.line > 0 && f.text.empty()) wanted[f.line].push_back(&f);
  if (wanted.empty()) return;
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  int number = 1;
  for (auto it = wanted.begin(); it != wanted.end() && start <= bytes.size();) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    if (number == it->first) {
      std::string_view raw(bytes.data() + start, end - start);
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      std::string text;
      // Decodes lossily because the line may be the very one reported as malformed. A tab becomes
      // a single space, so it still counts as one character.
      for (char32_t c : DecodeUtf8Lossy(raw)) AppendUtf8(text, c == U'\t' ? U' ' : c);
      for (SourceFault* f : it->second) f->text = text;
      ++it;
    }
    start = end + 1;
    ++number;
  }
}

std::vector<uint8_t> ReadBytes(const fs::path& file, uint64_t cap, const char* what) {
  tools::FileFault fault;
  auto bytes = tools::ReadInputFile(file, cap, what, fault);
  if (!bytes) Fail(fault);
  return std::move(*bytes);
}

std::string ReadFile(const fs::path& file) {
  const std::vector<uint8_t> bytes = ReadBytes(file, kMaxTextFileBytes, "a text file");
  return std::string(bytes.begin(), bytes.end());
}

// A PNG that must be `size` pixels: one of another size is refused from
// its header, before it is decoded, with "`what` is W x H pixels; it must
// be w x h`suffix`".
PngImage ReadPicture(const fs::path& file, PngSize size, const std::string& what,
                     const std::string& suffix) {
  const std::vector<uint8_t> bytes = ReadBytes(file, kMaxPictureFileBytes, "a PNG");
  auto refuse = [&](PngSize got) {
    Fail(file, what + " is " + std::to_string(got.width) + " x " + std::to_string(got.height) +
                   " pixels; it must be " + std::to_string(size.width) + " x " +
                   std::to_string(size.height) + suffix);
  };
  // Bytes without a readable header are not refused here; DecodePng below then supplies the
  // reason.
  if (const auto header = PngHeaderSize(bytes);
      header && (header->width != size.width || header->height != size.height))
    refuse(*header);
  std::string error;
  auto png = DecodePng(bytes, size, error);
  if (!png) Fail(file, error);
  // The limit given to DecodePng stops only larger pictures; callers index the pixels by the exact
  // size.
  if (png->width != size.width || png->height != size.height) refuse({png->width, png->height});
  return std::move(*png);
}

bool IsBlankGlyph(const std::array<uint8_t, issue::kFontBytes>& font, uint8_t code) {
  const auto* g = &font[size_t{code} * kGlyphHeight];
  return std::all_of(g, g + kGlyphHeight, [](uint8_t b) { return b == 0; });
}

// Composes decomposed letters and, when asked, transliterates and expands
// tabs (to the next multiple of 8 columns, as `expand` does; not in a
// comment); keeps the source columns. Returns the tabs expanded.
size_t PrepareLine(SourceLine& line, TextContext& context) {
  const bool combining = std::any_of(line.text.begin(), line.text.end(),
                                     [](char32_t c) { return c >= 0x300 && c < 0x370; });
  // A line that starts with # keeps its tabs, and without transliteration no tab is expanded here.
  const bool tabs = context.transliterate && !(!line.text.empty() && line.text[0] == U'#') &&
                    line.text.find(U'\t') != std::u32string::npos;
  bool changes = combining || tabs;
  if (context.transliterate)
    changes = changes || std::any_of(line.text.begin(), line.text.end(),
                                     [](char32_t c) { return Transliteration(c).has_value(); });
  // Leaves `columns` empty, which SourceLine reads as character i standing at column i + 1.
  if (!changes) return 0;
  size_t expanded = 0;
  std::vector<size_t> origin;
  std::u32string text = line.text;
  if (combining) {
    // origin[i] is the index in line.text that text[i] came from; the branch below fills in the
    // identity when nothing is composed.
    text = ComposeNfc(line.text, origin);
  } else {
    origin.resize(text.size());
    for (size_t i = 0; i < origin.size(); ++i) origin[i] = i;
  }
  std::u32string out;
  std::vector<int> columns;
  for (size_t i = 0; i < text.size(); ++i) {
    const int column = int(origin[i]) + 1;
    if (tabs && text[i] == U'\t') {
      constexpr size_t kTabStop = 8;
      // Counts from the output so far, not the source: after 3 characters a tab gives 5 spaces,
      // after 8 it gives 8. Each of them carries the tab's own column.
      const size_t spaces = kTabStop - out.size() % kTabStop;
      out.append(spaces, U' ');
      columns.insert(columns.end(), spaces, column);
      ++expanded;
      continue;
    }
    // EncodeChar is asked first, so a character the issue can hold is never transliterated.
    const auto plain =
        context.transliterate && !EncodeChar(text[i]) ? Transliteration(text[i]) : std::nullopt;
    if (!plain) {
      out += text[i];
      columns.push_back(column);
      continue;
    }
    ++context.transliterated[text[i]];
    // One character may turn into several, and all of them point back to its column.
    for (char c : *plain) {
      out += char32_t(c);
      columns.push_back(column);
    }
  }
  line.text = std::move(out);
  line.columns = std::move(columns);
  return expanded;
}

// Each character in the range gives exactly one code and one position, faulty or not, so `codes`
// and `where` stay in step. `to` must not exceed the length of the line's text.
Coded TextEncoder::Encode(const fs::path& file, const SourceLine& line, size_t from,
                          size_t to) const {
  Coded out;
  for (size_t i = from; i < to; ++i) {
    char32_t c = line.text[i];
    const Pos pos = line.At(i);
    if (c == U'\t') {
      context_.log.Add(MakeFault(file, pos, "a tab character: use spaces"), "tab");
      // Remembered for the hints, as is the set of characters below that have a transliteration.
      context_.tab_faults = true;
      c = U' ';
    }
    auto code = EncodeChar(c);
    if (!code) {
      if (Transliteration(c)) context_.typographic_faults.insert(c);
      // The group holds the character's number, so its repeats in one file are counted on the
      // first fault.
      context_.log.Add(
          MakeFault(file, pos,
                    "character " + DescribeChar(c) +
                        " is not in the issue's character set (ASCII and the 18 Polish "
                        "letters)"),
          "char " + std::to_string(uint32_t(c)));
      code = uint8_t('?');
    } else if (*code != 0x20 && IsBlankGlyph(font_, *code)) {
      // The code is kept, as the character can be encoded; the fault is that the chosen font would
      // show nothing for it. The space is exempt because it has to be blank.
      context_.log.Add(
          MakeFault(file, pos,
                    "character " + DescribeChar(c) + " has a blank glyph in " + font_name_),
          "blank " + std::to_string(uint32_t(c)));
    }
    out.codes.push_back(*code);
    out.where.push_back(pos);
  }
  return out;
}

bool IsEscaped(char32_t c) {
  // The literal holds five characters, the doubled backslash being one.
  return std::u32string_view(U"#=|{\\").find(c) != std::u32string_view::npos;
}

}  // namespace foliant::issue_tool::source_files
