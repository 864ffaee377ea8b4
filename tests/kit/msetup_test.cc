// Runs the built msetup in a scratch folder.
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "kit_fixture.h"
#include "platform/midas_cfg.h"

#ifdef FOLIANT_MSETUP_PATH

namespace foliant::platform {
namespace {

// How one run ended: its exit code, or -1 if the shell did not exit normally, and all it printed.
struct Outcome {
  int code;
  std::string out, err;
};

// Reads the whole file unchanged; one that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test works in its own scratch folder: it puts a configuration there, runs the real program
// through the shell, then checks the exit code, the printed text and the file left behind. Files
// are written and read with the library's own functions, so the tests also show that program and
// library agree on the format.
class MsetupTest : public ::testing::Test {
 protected:
  // Runs msetup with `args` in the scratch folder, `input` on stdin.
  Outcome Msetup(const std::string& args, const std::string& input = "",
                 const std::string& env = "") {
    // The temporary stream closes at the end of this statement, so the input is complete on disk
    // before the shell opens it.
    std::ofstream(dir_.File(".in"), std::ios::binary) << input;
    // `env` stands right before the program, so it can hold assignments or a wrapper such as
    // "timeout 10". The shell expands it after the cd, which makes $PWD in it the scratch folder.
    // `args` is unquoted and split at spaces.
    const std::string command = "cd '" + dir_.path() + "' && " + env +
                                " '" FOLIANT_MSETUP_PATH "' " + args + " <.in >.out 2>.err";
    const int status = std::system(command.c_str());
    Outcome run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir_.File(".out")),
                Slurp(dir_.File(".err"))};
    // Removed once read, so that the folder holds only what the test or msetup put there.
    for (const char* f : {".in", ".out", ".err"}) std::filesystem::remove(dir_.File(f));
    return run;
  }
  // Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failed read
  // the test goes on with whatever `c` holds.
  KitConfig ReadBack(const std::string& name = "MIDAS.CFG") {
    KitConfig c;
    std::string error;
    EXPECT_TRUE(ReadMidasCfgFile(dir_.File(name), &c, &error)) << error;
    return c;
  }
  void WriteCfg(const KitConfig& c) {
    std::string error;
    ASSERT_TRUE(WriteMidasCfgFile(dir_.File("MIDAS.CFG"), c, &error)) << error;
  }

  testing::ScratchDir dir_;
};

TEST_F(MsetupTest, WritesWhatShowReadsBack) {
  const Outcome w =
      Msetup("--device sb --rate 22050 --mode mono8 --port 220h --irq 7 --dma 1 --file sb.cfg");
  ASSERT_EQ(w.code, 0) << w.err;
  const KitConfig c = ReadBack("sb.cfg");
  EXPECT_EQ(c.device, kDeviceSb);
  // None of the flags given names a card type, so it stays at -1.
  EXPECT_EQ(c.card_type, -1);
  EXPECT_EQ(c.port, 0x220);
  EXPECT_EQ(c.irq, 7);
  EXPECT_EQ(c.dma, 1);
  EXPECT_EQ(c.mixing_rate, 22050);
  EXPECT_EQ(c.output_mode, kModeMono | kMode8Bit);

  const Outcome s = Msetup("--show sb.cfg");
  ASSERT_EQ(s.code, 0) << s.err;
  for (const char* part :
       {"Sound Blaster", "220h", "IRQ: 7", "DMA channel: 1", "22050 Hz", "mono, 8-bit"}) {
    EXPECT_NE(s.out.find(part), std::string::npos) << part << " in\n" << s.out;
  }
  // With --file, the default name must not be written as well.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("MIDAS.CFG")));
}

TEST_F(MsetupTest, FlagsKeepTheOtherValuesOfTheFile) {
  KitConfig old;
  old.device = kDeviceGus;
  old.port = 0x240;
  old.irq = 11;
  old.output_mode = 6;
  WriteCfg(old);
  // One flag is enough to make msetup start from the existing file instead of the defaults.
  const Outcome r = Msetup("--rate 8000");
  ASSERT_EQ(r.code, 0) << r.err;
  const KitConfig c = ReadBack();
  EXPECT_EQ(c.device, kDeviceGus);
  EXPECT_EQ(c.port, 0x240);
  EXPECT_EQ(c.irq, 11);
  EXPECT_EQ(c.mixing_rate, 8000);
  EXPECT_EQ(c.output_mode, 6);
}

TEST_F(MsetupTest, WithoutTerminalOrFlagsWritesTheDetectionDefaults) {
  KitConfig old;
  old.device = kDeviceSb;
  old.port = 0x220;
  old.mixing_rate = 8000;
  WriteCfg(old);
  // Standard input is an empty file here, not a terminal, so nothing is asked. Unlike a run with
  // flags, this one drops the old values: the 8000 Hz and port 220h written above must be gone.
  const Outcome r = Msetup("");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto bytes = EncodeMidasCfg(ReadBack());
  EXPECT_EQ(bytes, EncodeMidasCfg(KitConfig{}));
}

TEST_F(MsetupTest, AsksAndKeepsPortIrqAndDma) {
  KitConfig old;
  old.device = kDeviceGus;
  old.card_type = 2;
  old.port = 0x240;
  old.irq = 5;
  old.dma = 3;
  WriteCfg(old);
  // A rate out of range is asked again.
  const Outcome r = Msetup("--interactive", "sb\n100\n22050\nstereo8\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Please answer a rate"), std::string::npos) << r.out;
  const KitConfig c = ReadBack();
  EXPECT_EQ(c.device, kDeviceSb);
  EXPECT_EQ(c.mixing_rate, 22050);
  EXPECT_EQ(c.output_mode, kModeStereo | kMode8Bit);
  EXPECT_EQ(c.card_type, 2);
  EXPECT_EQ(c.port, 0x240);
  EXPECT_EQ(c.irq, 5);
  EXPECT_EQ(c.dma, 3);

  // Empty answers keep what the file holds.
  const Outcome keep = Msetup("--interactive", "\n\n\n");
  ASSERT_EQ(keep.code, 0) << keep.err;
  EXPECT_EQ(EncodeMidasCfg(ReadBack()), EncodeMidasCfg(c));

  // Input that ends early writes nothing.
  const Outcome cut = Msetup("--interactive", "none\n");
  EXPECT_NE(cut.code, 0);
  EXPECT_NE(cut.err.find("nothing was written"), std::string::npos) << cut.err;
  EXPECT_EQ(ReadBack().device, kDeviceSb);
}

TEST_F(MsetupTest, BadInputFailsAndWritesNothing) {
  // Values out of range, words that are no value, flags that exclude each other and an unknown
  // flag. Some sit just past a limit: 48001 Hz, device 5, and port 0x10000, which no longer fits
  // in 16 bits.
  const char* cases[] = {"--rate 100",
                         "--rate 48001",
                         "--rate fast",
                         "--device foo",
                         "--device 5",
                         "--mode quad",
                         "--mode 3",
                         "--irq 16",
                         "--dma 8",
                         "--port 0x10000",
                         "--port abc",
                         "--show --device sb",
                         "--list-devices --rate 8000",
                         "--bogus"};
  for (const char* args : cases) {
    const Outcome r = Msetup(args);
    // The exit codes follow sysexits.h: 64 for wrong usage, 65 for bad data, 66 for input that
    // cannot be opened and 73 for output that cannot be created.
    EXPECT_EQ(r.code, 64) << args;
    EXPECT_FALSE(r.err.empty()) << args;
    // The folder starts without this file and is shared by all the cases, so one stray write
    // shows.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("MIDAS.CFG"))) << args;
  }
}

TEST_F(MsetupTest, ShowRefusesFilesTheKitCannotUse) {
  dir_.Write("short.cfg", std::vector<uint8_t>(13, 0));
  const Outcome s = Msetup("--show short.cfg");
  EXPECT_NE(s.code, 0);
  EXPECT_NE(s.err.find("14 bytes"), std::string::npos) << s.err;

  // The length is right, so the file decodes; it is the device, outside -1 to 4, that makes it
  // unusable. The description still goes to standard output, but the exit code reports the
  // failure.
  dir_.Write("MIDAS.CFG", testing::CfgBytes(9, 44100, 0));
  const Outcome bad = Msetup("--show");
  EXPECT_NE(bad.code, 0);
  EXPECT_NE(bad.out.find("Not usable on this platform: sound device 9"), std::string::npos)
      << bad.out;

  const Outcome missing = Msetup("--show missing.cfg");
  EXPECT_EQ(missing.code, 66);
  EXPECT_EQ(missing.err, "msetup: missing.cfg: no such file\n");
  dir_.Write("long.cfg", std::vector<uint8_t>(5000, 0));
  EXPECT_EQ(Msetup("--show long.cfg").code, 65);
}

// A pipe, folder or device where the file is read or written ends msetup at
// once (the timeout turns a hang into exit code 124) and replaces nothing.
TEST_F(MsetupTest, RefusesWhatIsNotARegularFile) {
  // Opening a pipe for reading waits until something opens it for writing, and /dev/zero never
  // ends, so a plain read of either could hang.
  ASSERT_EQ(mkfifo(dir_.File("pipe.cfg").c_str(), 0644), 0);
  std::filesystem::create_directory(dir_.File("folder.cfg"));
  std::filesystem::create_symlink("/dev/zero", dir_.File("device.cfg"));
  struct Case {
    const char* file;
    const char* is;
  };
  for (const Case& c : {Case{"pipe.cfg", "a named pipe"}, Case{"folder.cfg", "a folder"},
                        Case{"device.cfg", "a device"}}) {
    const Outcome show = Msetup(std::string("--show ") + c.file, "", "timeout 10");
    EXPECT_EQ(show.code, 66) << c.file;
    EXPECT_EQ(show.err,
              "msetup: " + std::string(c.file) + ": is " + c.is + ", not a regular file\n");
    // Both ways to write are tried: with a flag, which keeps the other values of an existing file,
    // and without, which writes the defaults.
    for (const char* args : {" --rate 8000", ""}) {
      const Outcome write = Msetup(std::string("--file ") + c.file + args, "", "timeout 10");
      EXPECT_EQ(write.code, 73) << c.file << args << ": " << write.err;
      EXPECT_EQ(write.err, "msetup: refusing to write the configuration file to " +
                               std::string(c.file) + ": it is " + c.is + "\n");
    }
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir_.File("pipe.cfg")));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.File("folder.cfg")));
  // Looks at the link itself: a write that renamed a new file over it would leave a regular file
  // here.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.File("device.cfg")));
}

TEST_F(MsetupTest, HelpVersionAndDevices) {
  const Outcome help = Msetup("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--device"), std::string::npos);
  const Outcome version = Msetup("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_NE(version.out.find("msetup"), std::string::npos);
  // SDL's dummy driver needs no sound hardware, so the listing works on machines without any.
  const Outcome list = Msetup("--list-devices", "", "SDL_AUDIODRIVER=dummy");
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("Audio driver: dummy"), std::string::npos) << list.out;
}

// --user writes the per-user file, its folders made, where XDG_CONFIG_HOME
// says, else under HOME; with neither it writes nothing.
TEST_F(MsetupTest, UserWritesThePerUserFile) {
  struct Case {
    const char* name;
    std::string env;
    std::string written;  // under the scratch folder ("" for nothing)
  };
  // An empty or relative XDG_CONFIG_HOME counts as unset, so the second and third cases both fall
  // back to .config under HOME.
  const Case cases[] = {
      {"XDG_CONFIG_HOME", "HOME=\"$PWD/home\" XDG_CONFIG_HOME=\"$PWD/config\"",
       "config/foliant/MIDAS.CFG"},
      {"HOME", "HOME=\"$PWD/home\" XDG_CONFIG_HOME=", "home/.config/foliant/MIDAS.CFG"},
      {"a relative XDG_CONFIG_HOME", "HOME=\"$PWD/home\" XDG_CONFIG_HOME=config",
       "home/.config/foliant/MIDAS.CFG"},
      {"neither", "env -u HOME -u XDG_CONFIG_HOME", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases share target paths, so a file left by the one before could hide a failed write or lend
    // it its values.
    std::filesystem::remove_all(dir_.File("home"));
    std::filesystem::remove_all(dir_.File("config"));
    const Outcome w = Msetup("--user", "", c.env);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("MIDAS.CFG")));
    // With no place to write, msetup must fail, name the variable it lacks and create no folder.
    if (c.written.empty()) {
      EXPECT_EQ(w.code, 73);
      EXPECT_NE(w.err.find("HOME"), std::string::npos) << w.err;
      EXPECT_FALSE(std::filesystem::exists(dir_.File("home")));
      continue;
    }
    ASSERT_EQ(w.code, 0) << w.err;
    const KitConfig written = ReadBack(c.written);
    // The folders were just removed, so there are no old values to keep and the defaults are
    // written.
    EXPECT_EQ(written.device, kDeviceDetect);
    EXPECT_EQ(written.mixing_rate, 44100);
    EXPECT_NE(w.out.find(dir_.File(c.written)), std::string::npos) << w.out;
    // Settings and --show go to the same file.
    ASSERT_EQ(Msetup("--user --device none", "", c.env).code, 0);
    EXPECT_EQ(ReadBack(c.written).device, kDeviceNoSound);
    const Outcome s = Msetup("--user --show", "", c.env);
    EXPECT_EQ(s.code, 0) << s.err;
    EXPECT_NE(s.out.find("No Sound"), std::string::npos) << s.out;
  }
  // Both flags choose the target file, so giving them together is a usage error.
  EXPECT_EQ(Msetup("--user --file x.cfg").code, 64);
}

}  // namespace
}  // namespace foliant::platform

#endif  // FOLIANT_MSETUP_PATH
