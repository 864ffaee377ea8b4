// The reader on a web page: `main [--trace] [--open S[/E[/P]]] ISSUE` reads the issue
// file ISSUE of the page's in-memory file system, with its tunes and
// MIDAS.CFG beside it (the page writes a default MIDAS.CFG when none came
// with the issue). `main [--open ...] [--member NAME] --archive NAME DIR
// MEMBER...` reads the issue among the members of a zip that the page
// unpacked into DIR: the one that reads as a DataFile, or the one --member
// names; several are told through Module.foliant.issues(names) for the
// page to list. The page calls main after its start gesture and hears
// of the end through Module.foliant.ended(code). --open (the page's
// #S/E/P) walks there from the title screen as the foliant command does;
// a target the issue does not have is told through
// Module.foliant.notice(text) and the reader starts at the title screen.
// --trace (the page's ?trace=1) records the same trace as the foliant
// command's --trace and hands it to the page as it goes
// (Module.foliant.trace(lines)). The page asks foliant_file_cap how large
// a file of each kind it may read.
#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/input_caps.h"
#include "archive/issue_member.h"
#include "frontend/common/open_target.h"
#include "frontend/common/program_run.h"
#include "frontend/common/shown_text_record.h"
#include "frontend/web/web_host.h"
#include "host_files/input_file.h"
#include "issue_model.h"
#include "issue_text.h"
#include "platform/dos_folder.h"
#include "platform/midas_cfg.h"
#include "platform/sound_kit_xmp.h"
#include "platform/virtual_pc.h"
#include "platform_interface/exit_codes.h"
#include "reader.h"

EM_JS(void, foliant_ended, (int code), { Module.foliant.ended(code); });
EM_JS(void, foliant_notice, (const char* utf8), { Module.foliant.notice(UTF8ToString(utf8)); });
// Trace lines (JSON, each ended by "\n") for the page to keep.
EM_JS(void, foliant_trace_lines, (const char* text), { Module.foliant.trace(UTF8ToString(text)); });
EM_JS(void, foliant_issues, (const char* json), {
  if (Module.foliant.issues) Module.foliant.issues(JSON.parse(UTF8ToString(json)));
});

namespace fs = std::filesystem;
namespace platform = foliant::platform;

namespace {

// What a browser's audio output takes everywhere: 44,100 Hz, stereo,
// 16-bit, through the Sound Blaster driver.
void WriteDefaultMidasCfg(const fs::path& path) {
  platform::KitConfig config;
  config.device = platform::kDeviceSb;
  config.mixing_rate = 44100;
  config.output_mode = platform::kModeStereo | platform::kMode16Bit;
  std::string error;
  if (!platform::WriteMidasCfgFile(path.string(), config, &error))
    std::fprintf(stderr, "foliant: %s\n", error.c_str());
}

// The issue's bytes, no more than the page takes as an issue
// (foliant_file_cap).
std::vector<uint8_t> ReadBytes(const fs::path& file) {
  const auto cap = static_cast<size_t>(foliant::issue_tool::kMaxIssueFileBytes);
  std::vector<uint8_t> bytes;
  foliant::host_files::ReadRegularFile(file.string(), cap, &bytes);
  if (bytes.size() > cap) bytes.resize(cap);
  return bytes;
}

// The keys of the walk to `open` ("" for none), or none with a notice when
// the text is not of the form or the issue has no such entry or page.
std::vector<const foliant::frontend::PcKey*> OpeningKeys(const std::string& open,
                                                         const std::vector<uint8_t>& bytes) {
  std::string refusal;
  if (auto keys = foliant::frontend::OpeningKeysTo(open, bytes, &refusal)) return *keys;
  const std::string line = "foliant: " + refusal;
  std::fprintf(stderr, "%s\n", line.c_str());
  foliant_notice(line.c_str());
  return {};
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

std::string NameList(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// The issue among `members`, the files the page unpacked from the zip
// `archive` under `dir`, by the archive reader's rule; "" (with the exit
// code in `code`) when there is none to run.
fs::path FindArchiveIssue(const fs::path& dir, std::vector<std::string> members,
                          const std::string& archive, const std::string& member, int* code) {
  std::vector<std::string> issues;
  for (const std::string& name : members) {
    std::vector<uint8_t> bytes;
    const foliant::host_files::FileRead read = foliant::host_files::ReadRegularFile(
        (dir / name).string(), static_cast<size_t>(foliant::archive::kMaxIssueFileBytes), &bytes,
        foliant::host_files::Larger::kLeaveUnread);
    if (read.ok() && foliant::archive::ReadsAsDataFile(bytes)) issues.push_back(name);
  }
  std::sort(members.begin(), members.end());
  std::sort(issues.begin(), issues.end());
  std::string json = "[";
  for (const std::string& name : issues) json += (json.size() > 1 ? "," : "") + Quoted(name);
  foliant_issues((json + "]").c_str());
  const auto same = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) ==
                    std::tolower(static_cast<unsigned char>(y));
           });
  };
  std::string why;
  if (!member.empty()) {
    for (const std::string& name : members)
      if (name == member) return dir / name;
    for (const std::string& name : members)
      if (same(name, member)) return dir / name;
    why = "--member " + member + ": no such member; the issues inside are " + NameList(issues);
    *code = foliant::exit_code::kUsage;
  } else if (issues.size() == 1) {
    return dir / issues[0];
  } else if (issues.empty()) {
    why = members.empty() ? "no issue inside: it holds no regular file"
                          : "no issue inside: no member reads as an issue file (it holds " +
                                NameList(members) + ")";
    *code = foliant::exit_code::kNoInput;
  } else {
    why =
        "holds " + std::to_string(issues.size()) + " issues (" + NameList(issues) + "); choose one";
    *code = foliant::exit_code::kUsage;
  }
  std::fprintf(stderr, "foliant: %s: %s\n", archive.c_str(), why.c_str());
  return {};
}

int Run(const fs::path& issue, const std::string& open, bool trace) {
  std::error_code ec;
  if (!fs::is_regular_file(issue, ec)) {
    std::fprintf(stderr, "foliant: %s: no such issue file\n", issue.string().c_str());
    return foliant::exit_code::kNoInput;
  }
  const fs::path dir = issue.parent_path();
  // A MIDAS.CFG in any case is the issue's own, as the reader finds it.
  const std::string cfg =
      platform::FindDosFile(dir.string(), nullptr, platform::kMidasCfgName).path;
  if (!fs::exists(cfg, ec)) WriteDefaultMidasCfg(dir / platform::kMidasCfgName);

  platform::PcConfig config;
  config.program_path = issue.string();
  config.current_directory = dir.string();
  const std::vector<uint8_t> bytes = ReadBytes(issue);
  foliant::frontend::ShownTextRecord shown;
  foliant::frontend::WebHost host(shown);
  // The issue's pages as the reader shows them, for the page's text view.
  std::string why;
  const std::optional<foliant::issue_tool::IssueText> text =
      foliant::issue_tool::ReadIssueText(bytes, why);
  if (text) host.set_issue_text(&*text);
  foliant::frontend::RunSettings run;
  run.opening_keys = OpeningKeys(open, bytes);
  if (trace)
    run.trace = [](std::string_view lines) { foliant_trace_lines(std::string(lines).c_str()); };
  // The run's own lines go to the page's stderr, which it shows at the
  // end, and to its notice at once (a page that plays silently says so).
  run.say = [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    foliant_notice(line.c_str());
  };
  run.ended = [&host](platform::VirtualPc& pc) { host.PresentLast(pc); };
  const auto make_kit = [&config](platform::Host& kit_host, platform::VirtualPc& pc) {
    return platform::MakeXmpSoundKit({&kit_host, &pc.trace(), config.current_directory});
  };
  const auto program = [&shown](platform::VirtualPc& pc) {
    platform::Platform p = pc.platform();
    foliant::Reader reader(p, shown);
    reader.Run();
  };
  return foliant::frontend::RunProgram(host, config, program, make_kit, run).code;
}

}  // namespace

// The largest file the page reads for the reader, by kind: 0 the issue, 1 a
// tune, 2 MIDAS.CFG; the tools' caps, so that the page refuses a huge file
// before reading it as they do.
extern "C" EMSCRIPTEN_KEEPALIVE double foliant_file_cap(int kind) {
  switch (kind) {
    case 0:
      return static_cast<double>(foliant::issue_tool::kMaxIssueFileBytes);
    case 1:
      return static_cast<double>(foliant::issue_tool::kMaxTuneFileBytes);
    case 2:
      return static_cast<double>(platform::kMaxMidasCfgFileBytes);
    default:
      return 0;
  }
}

int main(int argc, char** argv) {
  bool trace = false;
  std::string open, member, archive;
  int at = 1;
  for (; at < argc - 1; ++at) {
    const std::string arg = argv[at];
    if (arg == "--trace") {
      trace = true;
    } else if (arg == "--open" && at + 1 < argc - 1) {
      open = argv[++at];
    } else if (arg == "--member" && at + 1 < argc - 1) {
      member = argv[++at];
    } else if (arg == "--archive" && at + 1 < argc - 1) {
      archive = argv[++at];
    } else {
      break;
    }
  }
  // An issue file, or the folder of an archive's members and their names.
  const int operands = argc - at;
  if (operands < 1 || (archive.empty() && operands != 1) || (!member.empty() && archive.empty())) {
    std::fprintf(stderr,
                 "usage: foliant [--trace] [--open S[/E[/P]]] ISSUE\n"
                 "       foliant [--trace] [--open S[/E[/P]]] [--member NAME] --archive NAME DIR "
                 "MEMBER...\n");
    foliant_ended(foliant::exit_code::kUsage);
    return foliant::exit_code::kUsage;
  }
  fs::path issue = argv[at];
  int code = 0;
  if (!archive.empty())
    issue = FindArchiveIssue(issue, std::vector<std::string>(argv + at + 1, argv + argc), archive,
                             member, &code);
  if (!issue.empty()) code = Run(issue, open, trace);
  foliant_ended(code);
  return code;
}
