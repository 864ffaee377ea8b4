// tunes.txt, the tunes' titles, and the tune files of tunes/.
#include <algorithm>
#include <string>
#include <system_error>

#include "source_parts.h"
#include "tune_check.h"

namespace foliant::issue_tool::source_files {

std::vector<Title> ReadTunes(const fs::path& file, const TextEncoder& encoder) {
  std::vector<Title> tunes;
  FaultLog& log = encoder.context().log;
  bool too_many = false;
  ForEachLine(file, encoder.context(), [&](const SourceLine& line) {
    const std::u32string& t = line.text;
    // Tested on the untrimmed line: a # after a space does not start a comment but belongs to a
    // title.
    if (!t.empty() && t[0] == U'#') return;
    const std::u32string_view trimmed = Trim(t);
    if (trimmed.empty()) return;
    if (tunes.size() == kMaxTunes) {
      // Reported once, at the first line too many; later titles are skipped without being encoded,
      // so they add no faults.
      if (!too_many)
        log.Add(MakeFault(file, {line.number, 1},
                          "a 4th tune: an issue has at most 3 (m1.dat to m3.dat)"));
      too_many = true;
      return;
    }
    // Encode takes offsets into the whole line, so the trimmed view is turned back into one: two
    // leading spaces give from = 2, and an escaping backslash moves it to 3.
    size_t from = size_t(trimmed.data() - t.data());
    const size_t to = from + trimmed.size();
    if (to - from >= 2 && t[from] == U'\\' && IsEscaped(t[from + 1])) ++from;
    Coded title = encoder.Encode(file, line, from, to);
    if (title.codes.size() > size_t(kTitleChars)) {
      // Index 40 is the 41st character, the first that does not fit. The title is then cut to 40
      // and kept, so the number of tunes stays right for ReadTuneFiles.
      log.Add(MakeFault(file, title.where[kTitleChars], "a title holds at most 40 characters"));
      title.codes.resize(kTitleChars);
    }
    tunes.push_back(MakeTitle(title.codes));
  });
  if (tunes.empty()) log.Add(MakeFault(file, {}, "no tune titles: an issue has 1 to 3"));
  return tunes;
}

// Tune k belongs to the k-th title. A bad file is logged and skipped, so the later ones are still
// checked; the vector matches the titles one to one only when nothing was logged.
std::vector<SourceTune> ReadTuneFiles(const fs::path& folder, size_t titles, FaultLog& log,
                                      std::vector<std::string>& warnings) {
  std::vector<SourceTune> tunes;
  const fs::path dir = folder / "tunes";
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling link named tunes counts as present and is
  // refused below, while a folder that is absent gives an empty list and no fault.
  if (!fs::exists(fs::symlink_status(dir, ec))) return tunes;
  if (!fs::is_directory(dir, ec))
    Fail(dir, "not a folder (the tunes are tunes/1.mod to tunes/3.mod)");
  for (size_t k = 1; k <= titles; ++k) {
    const std::string name = std::to_string(k) + ".mod";
    const fs::path file = dir / name;
    tools::FileFault fault;
    if (!tools::IsRegularInput(file, fault)) {
      // An empty message means the file is absent, and the fault is written here; otherwise the
      // message and exit code of the failed test are passed on.
      log.Add(fault.message.empty()
                  ? MakeFault(file, {},
                              "missing: tune " + std::to_string(k) + " of tunes.txt needs it",
                              exit_code::kNoInput)
                  : MakeFault({}, {}, fault.message, fault.exit_code));
      continue;
    }
    auto bytes = tools::ReadInputFile(file, kMaxTuneFileBytes, "a tune", fault);
    if (!bytes) {
      log.Add(MakeFault({}, {}, fault.message, fault.exit_code));
      continue;
    }
    if (const int code = LoadTuneAsReaderDoes(dir, name); code != 0) {
      log.Add(MakeFault(file, {},
                        "the sound kit refuses it: " + KitErrorText(code) +
                            " (it plays ProTracker modules: M.K., FLT4, 8CHN and the like)"));
      continue;
    }
    tunes.push_back({file, std::move(*bytes)});
  }
  std::vector<std::string> others;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    bool used = false;
    // With two titles, 1.mod and 2.mod are used and 3.mod gets a warning.
    for (size_t k = 1; k <= titles; ++k) used = used || name == std::to_string(k) + ".mod";
    if (!used && !name.empty() && name[0] != '.') others.push_back(it->path().string());
  }
  // Directory order is unspecified; sorting keeps the warnings in the same order from run to run.
  std::sort(others.begin(), others.end());
  for (const std::string& other : others)
    warnings.push_back(other + ": not a tune of tunes.txt; left out (tune k is tunes/k.mod, and " +
                       "tunes.txt has " + std::to_string(titles) + ")");
  return tunes;
}

}  // namespace foliant::issue_tool::source_files
