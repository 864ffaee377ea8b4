// The reader's first window on a desktop too small for the scale asked
// for: it is made to fit, says so on stderr, and carries the icon.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "window_reader/x_session.h"

namespace foliant::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(WindowFitTest, ScaleThatDoesNotFitIsLoweredWithANoteAndTheWindowHasItsIcon) {
  const std::string xvfb = FindInPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (FindInPath("xdotool").empty() || FindInPath("xprop").empty()) {
    GTEST_SKIP() << "xdotool or xprop is not installed";
  }
  const fs::path dir =
      fs::temp_directory_path() / ("foliant-window-fit-" + std::to_string(getpid()));
  fs::create_directories(dir);
  XServer x;
  ASSERT_TRUE(x.Start(xvfb, "1280x1024x24"));
  const std::string log = (dir / "window.log").string();
  const pid_t pid = Spawn({FOLIANT_READER_PATH, "--scale", "4"}, x.display(), log,
                          {{"SDL_VIDEODRIVER", "x11"},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"FOLIANT_SAMPLE_DIR", FOLIANT_SAMPLE_ISSUE_DIR}});
  // SDL may make the window anew once it knows how it draws: ask again
  // until the window found has its icon.
  std::string window, geometry, icon;
  for (int i = 0; i < 100 && icon.find("Icon (") == std::string::npos; ++i) {
    if (i) usleep(50000);
    window = FindWindow(x.display(), "Foliant", 60s);
    if (window.empty()) break;
    icon = Tool(x.display(), "xprop -id " + window + " _NET_WM_ICON | head -n 1");
    geometry = Tool(x.display(), "xdotool getwindowgeometry --shell " + window);
  }
  int status = 0;
  SignalAndWait(pid, SIGTERM, 60s, &status);
  std::ifstream in(log);
  std::stringstream output;
  output << in.rdbuf();
  ASSERT_FALSE(window.empty()) << "no window appeared; the reader said:\n" << output.str();

  // 4 x 640 does not fit in 1280; 2 does, with room for a title bar.
  EXPECT_NE(geometry.find("WIDTH=1280\n"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("HEIGHT=960\n"), std::string::npos) << geometry;
  EXPECT_NE(
      output.str().find("--scale 4 does not fit the desktop (1280x1024 free); using --scale 2"),
      std::string::npos)
      << output.str();
  EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace foliant::frontend
