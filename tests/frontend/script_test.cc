/*
 * Checks how a headless run's script becomes a list of steps, or one error that names the line at
 * fault. Good scripts go through Parse, which fails the test on an error and hands back the steps;
 * the refusals call ParseScript themselves to look at the error. Steps carry the line they came
 * from, counted from 1 with comments and blank lines included. Loading from a file is tried only
 * for a path that cannot be read.
 */
#include "frontend/headless/script.h"

#include <gtest/gtest.h>

namespace foliant::frontend {
namespace {

std::vector<Step> Parse(std::string_view text) {
  std::vector<Step> steps;
  const auto error = ParseScript(text, &steps);
  // The message is read only when the check fails, that is, when there is an error. The test then
  // goes on with whatever steps there are, so callers check the size before indexing.
  EXPECT_FALSE(error) << error->message;
  return steps;
}

// Fourteen lines give twelve steps, as the comment line and the blank one give none. The text also
// tries a capital in a key's name, a comment after a step, a line ending in \r\n and a last line
// without an end.
TEST(ScriptTest, ParsesEveryStepForm) {
  const auto steps = Parse(
      "# a comment line\n"
      "key enter\n"
      "press Right   # held\n"
      "release right\n"
      "\n"
      "ctrl-break\n"
      "mouse 639 479\n"
      "click left\n"
      "click middle 10 20\n"
      "down right\n"
      "up right\r\n"
      "wait 250\n"
      "shot title-1.x\n"
      "close");
  ASSERT_EQ(steps.size(), 12u);
  EXPECT_EQ(steps[0].kind, StepKind::kKey);
  EXPECT_EQ(steps[0].key->make, 0x1C);
  EXPECT_EQ(steps[0].line, 2);
  EXPECT_EQ(steps[1].kind, StepKind::kPress);
  EXPECT_EQ(steps[1].key->make, 0x4D);
  EXPECT_EQ(steps[2].kind, StepKind::kRelease);
  EXPECT_EQ(steps[3].kind, StepKind::kCtrlBreak);
  EXPECT_EQ(steps[3].line, 6);
  EXPECT_EQ(steps[4].kind, StepKind::kMouse);
  EXPECT_EQ(steps[4].x, 639);
  EXPECT_EQ(steps[4].y, 479);
  EXPECT_EQ(steps[5].kind, StepKind::kClick);
  // Buttons are single bits: left 1, right 2, middle 4.
  EXPECT_EQ(steps[5].button, 1);
  EXPECT_FALSE(steps[5].has_position);
  EXPECT_EQ(steps[6].button, 4);
  EXPECT_TRUE(steps[6].has_position);
  EXPECT_EQ(steps[6].x, 10);
  EXPECT_EQ(steps[6].y, 20);
  EXPECT_EQ(steps[7].kind, StepKind::kDown);
  EXPECT_EQ(steps[7].button, 2);
  EXPECT_EQ(steps[8].kind, StepKind::kUp);
  EXPECT_EQ(steps[9].kind, StepKind::kWait);
  EXPECT_EQ(steps[9].ms, 250u);
  EXPECT_EQ(steps[10].kind, StepKind::kShot);
  EXPECT_EQ(steps[10].name, "title-1.x");
  EXPECT_EQ(steps[11].kind, StepKind::kClose);
  EXPECT_EQ(steps[11].line, 14);
}

TEST(ScriptTest, EmptyScriptHasNoSteps) {
  EXPECT_TRUE(Parse("").empty());
  EXPECT_TRUE(Parse("\n# nothing\n   \n").empty());
}

TEST(ScriptTest, RefusesMalformedLinesNamingTheLine) {
  struct Case {
    const char* line;
    const char* message;
  };
  // Each message is a part to be found, not the whole. The limits are tried one past the end: 640
  // and 480 are refused, where 639 and 479 pass in the test above. A wait too large to hold is
  // refused like one that is no number.
  const Case cases[] = {
      {"jump", "unknown step 'jump'"},
      {"key", "expected 'key NAME'"},
      {"key a b", "expected 'key NAME'"},
      {"key f13", "unknown key 'f13'"},
      {"press nokey", "unknown key 'nokey'"},
      {"ctrl-break now", "expected 'ctrl-break'"},
      {"mouse 10", "expected 'mouse X Y'"},
      {"mouse 640 0", "x must be a number from 0 to 639"},
      {"mouse 0 480", "y must be a number from 0 to 479"},
      {"mouse -1 0", "x must be"},
      {"mouse 1x 0", "x must be"},
      {"click", "expected 'click left|right|middle [X Y]'"},
      {"click left 10", "expected 'click left|right|middle [X Y]'"},
      {"click centre", "unknown button 'centre'"},
      {"down", "expected 'down left|right|middle'"},
      {"up side", "unknown button 'side'"},
      {"wait", "expected 'wait MS'"},
      {"wait -5", "wait takes milliseconds"},
      {"wait 1.5", "wait takes milliseconds"},
      {"wait 99999999999", "wait takes milliseconds"},
      {"shot", "expected 'shot NAME'"},
      {"shot ../x", "shot name '../x'"},
      {"shot .hidden", "shot name '.hidden'"},
      {"shot a/b", "shot name 'a/b'"},
      {"close now", "expected 'close'"},
  };
  for (const Case& c : cases) {
    std::vector<Step> steps;
    // The bad line is the third, after a good step and a comment, so the expected 3 shows that
    // comments count. The good step after it must not hide the error.
    const std::string text = std::string("key a\n# fine\n") + c.line + "\nkey b\n";
    const auto error = ParseScript(text, &steps);
    ASSERT_TRUE(error) << c.line;
    EXPECT_EQ(error->line, 3) << c.line;
    // Finding the text at position 0 means that the message starts with it.
    EXPECT_EQ(error->message.rfind("line 3: ", 0), 0u) << error->message;
    EXPECT_NE(error->message.find(c.message), std::string::npos)
        << c.line << " gave " << error->message;
  }
}

TEST(ScriptTest, MessagesQuoteAShortEscapedPartOfTheLine) {
  // The cut falls after 80 characters: 80 are quoted whole, 81 become 80 and "...". Control
  // characters and bytes outside ASCII appear as \x and two capital hex digits.
  const struct {
    std::string word, quoted;
  } cases[] = {
      {"f13", "f13"},
      {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
      {"\xc3\xa9", "\\xC3\\xA9"},  // bytes outside ASCII, one by one
      {std::string(80, 'a'), std::string(80, 'a')},
      {std::string(81, 'a'), std::string(80, 'a') + "..."},
      {std::string(10 << 20, 'b'), std::string(80, 'b') + "..."},
  };
  for (const auto& c : cases) {
    std::vector<Step> steps;
    const auto error = ParseScript("key " + c.word + "\n", &steps);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "line 1: unknown key '" + c.quoted + "'")
        << error->message.substr(0, 200);
  }
}

TEST(ScriptTest, LoadScriptNamesTheFile) {
  std::vector<Step> steps;
  const auto error = LoadScript("/nonexistent/script.txt", &steps);
  ASSERT_TRUE(error);
  EXPECT_NE(error->message.find("/nonexistent/script.txt"), std::string::npos);
}

}  // namespace
}  // namespace foliant::frontend
