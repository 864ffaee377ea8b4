// The trace of calls across the platform boundary and its JSON form.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/virtual_pc.h"
#include "support/test_host.h"

namespace foliant::platform {
namespace {

using foliant::testing::TestHost;

// Checks what a Trace records and how it writes it: an event has a kind, integer arguments and a
// text, and becomes one JSON object per line. The first tests drive a Trace directly, the later
// ones go through a VirtualPc, whose calls add events to its own trace. Recording has to be
// enabled first. Events gather in memory until Clear() or, with a sink set, until a flush hands
// them over and empties the list.
TEST(TraceTest, RecordsOnlyWhenEnabled) {
  Trace trace;
  trace.Add("out", {96, 128});
  EXPECT_TRUE(trace.events().empty());
  trace.Enable(true);
  trace.Add("out", {96, 128});
  trace.Add("console", std::vector<int64_t>{}, "hi");
  ASSERT_EQ(trace.events().size(), 2u);
  EXPECT_EQ(trace.ToJsonLines(),
            "{\"kind\":\"out\",\"args\":[96,128],\"text\":\"\"}\n"
            "{\"kind\":\"console\",\"args\":[],\"text\":\"hi\"}\n");
  trace.Clear();
  EXPECT_TRUE(trace.events().empty());
}

TEST(TraceTest, JsonEscapesText) {
  const struct {
    std::string text, json;
  } cases[] = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\M1.DAT", R"("C:\\M1.DAT")"},
      {"a\nb\tc\r", R"("a\nb\tc\r")"},
      {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
      {"\xC3\xB3 ok", "\"\xC3\xB3 ok\""},       // UTF-8 passes through
      {"Sp\xA2 \xC3", R"("Sp\u00a2 \u00c3")"},  // stray 8-bit bytes are escaped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trace::ToJson({"console", {-1, 0}, c.text}),
              "{\"kind\":\"console\",\"args\":[-1,0],\"text\":" + c.json + "}");
  }
}

// With a sink the events leave the trace as JSON lines each time the PC
// waits for its host, in order, and at the owner's last flush.
TEST(TraceTest, ASinkGetsTheLinesAtEachWaitOfTheHost) {
  TestHost host;
  VirtualPc pc(host, {});
  std::vector<std::string> sunk;
  std::vector<size_t> kept_at_idle;
  pc.trace().Enable(true);
  // Recorded before a sink is set, and still delivered to it by the first flush.
  pc.trace().Add("before", {1});
  pc.trace().set_sink([&](std::string_view lines) { sunk.emplace_back(lines); });
  // Runs inside the host's wait. It finds no events, which shows that the flush comes before the
  // wait; what it adds itself stays for the next flush.
  host.Queue([&](VirtualPc& p) {
    kept_at_idle.push_back(p.trace().events().size());
    p.trace().Add("in_idle");
  });
  while (host.idles(IdleReason::kInput) == 0) pc.KeyAvailable();
  pc.trace().Add("after", {2});
  // The polling stopped after one wait, so the two later events have not reached the sink yet.
  ASSERT_EQ(sunk.size(), 1u);
  // Searching backwards from position 0 can match only there, which makes this a test of the
  // prefix.
  EXPECT_EQ(sunk[0].rfind("{\"kind\":\"before\",\"args\":[1],\"text\":\"\"}\n", 0), 0u) << sunk[0];
  EXPECT_EQ(kept_at_idle, std::vector<size_t>{0});
  pc.trace().Flush();
  ASSERT_EQ(sunk.size(), 2u);
  EXPECT_EQ(sunk[1],
            "{\"kind\":\"in_idle\",\"args\":[],\"text\":\"\"}\n"
            "{\"kind\":\"after\",\"args\":[2],\"text\":\"\"}\n");
  EXPECT_TRUE(pc.trace().events().empty());
  pc.trace().Flush();  // nothing new: the sink hears nothing
  EXPECT_EQ(sunk.size(), 2u);
}

TEST(TraceTest, VirtualPcRecordsItsCalls) {
  TestHost host;
  VirtualPc pc(host, {});
  pc.trace().Enable(true);

  // The byte written is answered on the same port, so the read that follows records 0xFE.
  pc.Out(kKeyboardDataPort, 0x80);
  pc.In(kKeyboardDataPort);
  pc.In(kKeyboardDataPort);  // the same value again: no event
  const std::array<uint8_t, 3> rgb = {1, 2, 3};
  // Recorded as first entry, number of entries, then the colour bytes.
  pc.SetDacBlock(42, 1, rgb.data());
  pc.VbeSetWindow(1, 4);
  pc.Vbe4FFF(1);
  pc.SetMode(3);
  // Feeding a key adds no event of its own: the press and the read together leave one key_read,
  // with 0x1C0D as its value.
  pc.PressKey(0x1C, 0x0D);
  pc.ReadKey();
  pc.RaiseBreak();
  pc.TakeBreak();
  pc.Reset();
  pc.Status();
  pc.Status();  // unchanged: no event
  int handle;
  // A failed open is recorded too, with handle -1, the error number and the name.
  pc.Open("NOPE.DAT", &handle);
  pc.WriteLine("bye");
  pc.FreeMem(pc.GetMem(16), 16);

  const std::vector<TraceEvent> expected = {
      {"out", {0x60, 0x80}, ""},
      {"in", {0x60, 0xFE}, ""},
      {"dac", {42, 1, 1, 2, 3}, ""},
      {"bank", {1, 4}, ""},
      {"vbe_4fff", {1}, ""},
      {"set_mode", {3}, ""},
      {"key_read", {0x1C0D}, ""},
      {"break", {}, ""},
      {"mouse_reset", {0xFFFF}, ""},
      {"mouse_status", {0, 320, 240}, ""},
      {"open", {-1, ENOENT}, "NOPE.DAT"},
      {"console", {}, "bye"},
      {"heap_get", {16, 1}, ""},
      {"heap_free", {16}, ""},
  };
  const auto& events = pc.trace().events();
  // The sizes must agree before the loop indexes both lists; on a mismatch the whole trace is
  // printed.
  ASSERT_EQ(events.size(), expected.size()) << pc.trace().ToJsonLines();
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events[i].kind, expected[i].kind) << i;
    EXPECT_EQ(events[i].args, expected[i].args) << expected[i].kind;
    EXPECT_EQ(events[i].text, expected[i].text) << expected[i].kind;
  }
}

TEST(TraceTest, VbeAndFileEventsCarryTheirResults) {
  TestHost host;
  PcConfig config;
  // Shows in the high byte of a successful result: 591 is 0x024F. The mode set below fails with
  // 335, which is 0x014F, so a failure keeps its own code.
  config.vbe_completion = 0x02;
  VirtualPc pc(host, config);
  pc.trace().Enable(true);
  std::array<uint8_t, 256> info;
  pc.VbeModeInfo(kVesaMode101, info.data());
  pc.VbeSetMode(0x105);
  uint8_t byte;
  uint32_t got;
  // Handle 9 was never opened. The three failing calls still leave events, with the error number
  // last; for the read, the 1 byte asked for and the 0 received stand before it.
  pc.Seek(9, 40'000);
  pc.Read(9, &byte, 1, &got);
  pc.Close(9);
  // Exit throws, so its event must be recorded before the throw to appear in the lines below.
  try {
    pc.Exit(3);
  } catch (const ProgramExit&) {
  }
  std::string lines = pc.trace().ToJsonLines();
  EXPECT_EQ(lines,
            "{\"kind\":\"vbe_info\",\"args\":[257,591],\"text\":\"\"}\n"
            "{\"kind\":\"vbe_set_mode\",\"args\":[261,335],\"text\":\"\"}\n"
            "{\"kind\":\"seek\",\"args\":[9,40000," +
                std::to_string(EBADF) +
                "],\"text\":\"\"}\n"
                "{\"kind\":\"read\",\"args\":[9,1,0," +
                std::to_string(EBADF) +
                "],\"text\":\"\"}\n"
                "{\"kind\":\"close\",\"args\":[9," +
                std::to_string(EBADF) +
                "],\"text\":\"\"}\n"
                "{\"kind\":\"exit\",\"args\":[3],\"text\":\"\"}\n");
}

}  // namespace
}  // namespace foliant::platform
