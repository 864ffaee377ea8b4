/*
 * Puts a test's hook between the reader and the virtual PC, and checks what state the PC is left
 * in. Each DataFile call updates the record kept for its handle, asks the hook, and goes on to the
 * PC unless the hook gave an error; close goes on regardless. GoTo and OpensAt must agree: the
 * steps that reach a screen decide how many opens it has cost.
 */
#include "faults/fault_fixture.h"

namespace foliant::testing {

int HookDos::Open(const std::string& path, int* handle) {
  // The number is used up before the hook answers, so a refused open counts too: if open 1 is
  // refused, the next is 2.
  const Handle h{++opens_};
  if (int error = Ask(Op::kOpen, h)) {
    *handle = -1;
    return error;
  }
  const int error = pc_.Open(path, handle);
  if (error == 0) handles_[*handle] = h;
  return error;
}

int HookDos::Seek(int handle, uint32_t offset) {
  auto it = handles_.find(handle);
  if (it != handles_.end()) {
    // Stored before asking, so the hook sees the new offset, which stays recorded even if the seek
    // fails.
    it->second.offset = offset;
    if (int error = Ask(Op::kSeek, it->second)) return error;
  }
  return pc_.Seek(handle, offset);
}

int HookDos::Read(int handle, uint8_t* dst, uint32_t count, uint32_t* got) {
  auto it = handles_.find(handle);
  if (it != handles_.end()) {
    ++it->second.reads;
    if (int error = Ask(Op::kRead, it->second)) {
      *got = 0;
      return error;
    }
  }
  return pc_.Read(handle, dst, count, got);
}

int HookDos::Close(int handle) {
  auto it = handles_.find(handle);
  int injected = 0;
  if (it != handles_.end()) {
    injected = Ask(Op::kClose, it->second);
    handles_.erase(it);
  }
  // Runs even after an injected error, so the hook alone leaves no file open for
  // ExpectHostRestored to count.
  const int error = pc_.Close(handle);
  return injected ? injected : error;
}

IssueContents FaultIssue() {
  IssueContents contents;
  std::vector<std::string> lines;
  for (int i = 1; i <= 30; ++i) lines.push_back("linia " + std::to_string(i));
  contents.sections[0] = {{"Pierwszy", lines}, {"Drugi", {"a", "b"}}};
  return contents;
}

FaultRun::FaultRun(platform::PcConfig config, int16_t device)
    : ReaderRun(FaultIssue(), config, device), dos(*pc), ports(*pc) {
  // Made here because the base is constructed before dos and ports, which the reader needs.
  reader = std::make_unique<Reader>(platform::Platform{ports, *pc, *pc, *pc, dos, *pc->sound_kit()},
                                    shown);
}

std::string FaultRun::OnlyLine() const {
  return host.console_lines().size() == 1 ? host.console_lines()[0] : "";
}

const char* ScreenName(Screen screen) {
  switch (screen) {
    case Screen::kMenu:
      return "menu";
    case Screen::kList:
      return "contents list";
    case Screen::kArticle:
      return "article reader";
    case Screen::kTunesOverMenu:
      return "tune list over the menu";
    case Screen::kTunesOverArticle:
      return "tune list over an article";
  }
  return "?";
}

// The list adds one open to the menu's 4 and the article another; the tune list adds one to the
// screen below it, so 6 becomes 7 over an article.
int OpensAt(Screen screen) {
  switch (screen) {
    case Screen::kMenu:
      return 4;
    case Screen::kList:
    case Screen::kTunesOverMenu:
      return 5;
    case Screen::kArticle:
      return 6;
    case Screen::kTunesOverArticle:
      return 7;
  }
  return 0;
}

void GoTo(Script& script, Screen screen) {
  script.Move(10, 10);
  switch (screen) {
    case Screen::kMenu:
      break;
    case Screen::kList:
      script.Key(kEnter);
      break;
    case Screen::kArticle:
      script.Key(kEnter).Key(kEnter);
      break;
    case Screen::kTunesOverMenu:
      script.ClickAt(75, 460);
      break;
    case Screen::kTunesOverArticle:
      script.Key(kEnter).Key(kEnter).ClickAt(75, 460);
      break;
  }
}

// EXPECT, not ASSERT, so one failed check does not hide the others.
void ExpectHostRestored(const FaultRun& run, const std::string& context) {
  EXPECT_FALSE(run.pc->graphics_mode()) << context;
  EXPECT_EQ(run.pc->video_mode(), 3) << context;
  EXPECT_FALSE(run.host.audio_open()) << context << ": an audio device is left open";
  EXPECT_EQ(run.pc->open_files(), 0) << context << ": a DataFile is left open";
  EXPECT_EQ(run.pc->heap_in_use(), 0u) << context << ": heap blocks are left";
  EXPECT_FALSE(run.pc->wrote_outside_video_memory()) << context;
}

}  // namespace foliant::testing
