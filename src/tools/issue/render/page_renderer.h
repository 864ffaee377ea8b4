// The pages of an issue as the reader shows them: the real reader runs on
// the virtual PC with the headless host and is driven by its own moves
// (Down and Enter on the title screen and in the lists, Right through the
// pages, Esc back), with no mouse, and every screen is shot whole, 640 x 480,
// into a folder. Export, the sheet and any later set of issues use this one
// renderer. The shots are 8-bit indexed PNGs of the screen's own colours,
// compressed on every core while the reader goes on to the next page; the
// bytes of each depend on its pixels only, never on the number of threads.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "input_issue.h"
#include "issue_text.h"
#include "png_bands.h"

namespace foliant::issue_tool {

// "title" for the title screen; "s1-e2-p3" for page 3 of entry 2 of
// section 1 (all counted from 1). The shots are NAME.png.
inline constexpr char kTitleShotName[] = "title";
std::string PageShotName(int section, int entry, int page);

// A ProTracker module with one empty pattern and no samples, which the
// sound kit loads and plays as silence.
std::vector<uint8_t> SilentModule();

// The script of headless steps that shows the title screen and every page
// of `text`, each followed by its shot.
std::string PageScript(const IssueText& text);

// One screen as the reader showed it, 640 x 480: in graphics mode its
// palette indexes and the DAC's 256 colours (8-bit RGB, as the monitor
// shows them); in text mode the picture as RGB.
struct PageFrame {
  bool indexed = false;
  std::vector<uint8_t> pixels;   // indexed: one index a pixel; otherwise 3 bytes RGB
  std::vector<uint8_t> palette;  // indexed: 768 bytes
};

// The zlib level of the shots, chosen by measurement on the sample's pages
// deflated in bands (docs/performance.md): level 4 is within 3 % of level
// 5's size at two thirds of its time and under half of level 6's; level 3
// is 9 % larger for little less time.
inline constexpr int kShotZlibLevel = 4;

// The PNG of a frame: an indexed one whose palette holds only the colours
// the screen uses (each once, in the order of their first DAC entry), or an
// RGB one for a text screen. Decoded, it gives the very pixels shown. The
// indexed one's rows are deflated in bands (png_bands.h) by `encoder`, one
// of a cache that the run's shots share; the bytes are the same without.
std::optional<std::vector<uint8_t>> EncodeFrame(const PageFrame& frame, std::string& error,
                                                PngBandEncoder* encoder = nullptr);

// Each shot of the run, in order: its name and its frame. False (with the
// reason) ends the run as a shot that could not be written.
using FrameSink =
    std::function<bool(const std::string& name, PageFrame&& frame, std::string& error)>;

// Runs the reader of `issue_file` (whose text is `text`) through the title
// screen and every page, handing each shot to `sink`. The reader plays no
// sound: it runs in a folder of its own with a silent MIDAS.CFG and tune.
// False (with `error`) when the reader does not get through every page or a
// shot is refused; `reader_exit`, when given, gets the reader's exit code
// (3 when it ended on a DataFile error).
bool VisitPages(const std::filesystem::path& issue_file, const IssueText& text,
                const FrameSink& sink, std::string& error, int* reader_exit = nullptr);
bool VisitPages(const InputIssue& issue, const IssueText& text, const FrameSink& sink,
                std::string& error, int* reader_exit = nullptr);

struct RenderOptions {
  unsigned threads = 0;  // threads compressing the shots; 0: one a core
  // Runs once the reader has visited every page, while the last shots are
  // still being compressed (work of the caller's that needs no shot); false
  // (with *error) ends the render as failed.
  std::function<bool(std::string& error)> meanwhile;
};

// VisitPages writing the title shot and every page's shot (NAME.png) into
// `folder`, which must exist. The same files, byte for byte, whatever the
// number of threads.
bool RenderPages(const std::filesystem::path& issue_file, const IssueText& text,
                 const std::filesystem::path& folder, std::string& error,
                 int* reader_exit = nullptr, const RenderOptions& options = {});
// The same of an issue opened by OpenInputIssue (an issue file, or one in
// an archive, which the reader then reads from memory).
bool RenderPages(const InputIssue& issue, const IssueText& text,
                 const std::filesystem::path& folder, std::string& error,
                 int* reader_exit = nullptr, const RenderOptions& options = {});

}  // namespace foliant::issue_tool
