// msetup: the sound kit's setup program. Writes MIDAS.CFG (the reader's
// refusal "Configuration file not found - run MSETUP.EXE" sends the user
// here), shows one in words and lists the host's audio devices.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "common/named_path.h"
#include "platform/midas_cfg.h"
#include "platform_interface/exit_codes.h"
#include "tool_files.h"

namespace {

using foliant::platform::KitConfig;
namespace kit = foliant::platform;

// One word of the command line and the value stored for it. The tables are read both ways: from
// word to value when parsing, from value to word when offering the current setting.
struct Named {
  const char* name;
  int value;
};

constexpr Named kDevices[] = {
    {"detect", kit::kDeviceDetect}, {"gus", kit::kDeviceGus}, {"pas", kit::kDevicePas},
    {"wss", kit::kDeviceWss},       {"sb", kit::kDeviceSb},   {"none", kit::kDeviceNoSound},
};

// A mode other than "best" joins a channel flag and a sample size flag, so a new entry needs one
// of each.
constexpr Named kModes[] = {
    {"best", kit::kModeBest},
    {"mono8", kit::kModeMono | kit::kMode8Bit},
    {"mono16", kit::kModeMono | kit::kMode16Bit},
    {"stereo8", kit::kModeStereo | kit::kMode8Bit},
    {"stereo16", kit::kModeStereo | kit::kMode16Bit},
};

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 7Fh.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Text of nothing but blanks gives the empty string, which Ask takes as "keep the current value"
// and ParseNumber as no number.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// A whole number: decimal, 0x-prefixed hex or h-suffixed hex (220h), with
// an optional minus sign.
std::optional<long> ParseNumber(const std::string& text) {
  // Lower case first, so that 0X220 and 220H are read as well. " -220H " becomes "-220h", then the
  // sign and the suffix go, and "220" in base 16 gives 544, returned as -544.
  std::string s = Lower(Trim(text));
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s[0] == '-') {
    negative = true;
    s.erase(0, 1);
  }
  int base = 10;
  // The length tests keep a bare "0x" or "h" from counting as a number with no digits: both stay
  // in base 10 and fail the digit check.
  if (s.size() > 2 && s.compare(0, 2, "0x") == 0) {
    base = 16;
    s.erase(0, 2);
  } else if (s.size() > 1 && s.back() == 'h') {
    base = 16;
    s.pop_back();
  }
  // Nine digits at most, which keeps the value within a 64-bit long even in hex.
  if (s.empty() || s.size() > 9) return std::nullopt;
  // Each character is checked because strtol would accept a second sign or leading blanks and stop
  // silently at the first bad character; "--5" and "12x" are refused here.
  for (char c : s) {
    if (!(base == 16 ? std::isxdigit(static_cast<unsigned char>(c))
                     : std::isdigit(static_cast<unsigned char>(c)))) {
      return std::nullopt;
    }
  }
  const long v = std::strtol(s.c_str(), nullptr, base);
  return negative ? -v : v;
}

// The text is lowered and trimmed but the table is not, so the names in a table have to be in
// lower case.
std::optional<int> ParseNamed(const std::string& text, const Named* table, size_t count) {
  const std::string s = Lower(Trim(text));
  for (size_t i = 0; i < count; ++i) {
    if (s == table[i].name) return table[i].value;
  }
  return std::nullopt;
}

// Names come first, then the extra spelling "nosound", then numbers. The range test relies on
// kDeviceDetect and kDeviceNoSound being the lowest and the highest device number.
std::optional<int> ParseDevice(const std::string& text) {
  if (auto named = ParseNamed(text, kDevices, std::size(kDevices))) return named;
  if (Lower(Trim(text)) == "nosound") return kit::kDeviceNoSound;
  const auto n = ParseNumber(text);
  if (n && *n >= kit::kDeviceDetect && *n <= kit::kDeviceNoSound) return static_cast<int>(*n);
  return std::nullopt;
}

// Text that is no number and a rate out of range give the same empty result, so the callers word
// one message for both.
std::optional<int> ParseRate(const std::string& text) {
  const auto n = ParseNumber(text);
  if (n && *n >= kit::kMinMixingRate && *n <= kit::kMaxMixingRate) return static_cast<int>(*n);
  return std::nullopt;
}

// A number is accepted only from 0 to 15 and only when the kit knows it as a mode; the range is
// tested first so that the cast to int cannot change the value.
std::optional<int> ParseMode(const std::string& text) {
  if (auto named = ParseNamed(text, kModes, std::size(kModes))) return named;
  const auto n = ParseNumber(text);
  if (n && *n >= 0 && *n <= 15 && kit::IsValidOutputMode(static_cast<int>(*n))) {
    return static_cast<int>(*n);
  }
  return std::nullopt;
}

// A mode without a name comes back as its number. AskSettings offers this text as the current
// answer, and ParseMode accepts both forms, so Enter keeps the mode either way.
std::string ModeName(int mode) {
  for (const Named& m : kModes) {
    if (m.value == mode) return m.name;
  }
  return std::to_string(mode);
}

// The reverse of ParseDevice for the listed devices; what is returned here is parsed again when
// the user just presses Enter.
std::string DeviceChoiceName(int device) {
  for (const Named& d : kDevices) {
    if (d.value == device) return d.name;
  }
  return std::to_string(device);
}

namespace exit_code = foliant::exit_code;

// Ends the program with a message and an exit code. It is thrown to Main, which prints it, but
// ReadCfg only fills one in, so that a caller may go on instead: Show throws it, StartingValues
// turns it into a warning.
struct Failure {
  std::string message;
  int code = exit_code::kRefusedOrFaults;
};

// Reads a configuration file: a regular file (never a pipe or a device,
// which could block) of 14 bytes.
bool ReadCfg(const std::string& path, KitConfig* config, Failure* failure) {
  foliant::tools::FileFault fault;
  const auto bytes = foliant::tools::ReadInputFile(path, kit::kMaxMidasCfgFileBytes,
                                                   "a configuration file (14 bytes)", fault);
  // A file that cannot be read brings its own exit code, while one that reads but does not decode
  // keeps the default code of Failure, so scripts can tell the two apart.
  if (!bytes) {
    *failure = {fault.message, fault.exit_code};
    return false;
  }
  std::string why;
  if (!kit::DecodeMidasCfg(bytes->data(), bytes->size(), config, &why)) {
    *failure = {path + ": " + why};
    return false;
  }
  return true;
}

// A configuration file: 14 bytes, whatever they hold (a file whose values
// the kit cannot use is still one, and is replaced).
bool IsMidasCfg(std::string_view, uint64_t size) { return size == kit::kMidasCfgSize; }
constexpr foliant::host_files::OutputKind kMidasCfgOutput{"configuration file", &IsMidasCfg};

// What stands at `path` where the file is to be written: a folder, a pipe
// or a device there (or a link to one) is not replaced, nor a file that is
// no configuration file.
void CheckOutputPath(const std::string& path) {
  foliant::tools::FileFault fault;
  if (!foliant::tools::MayWriteOutput(path, kMidasCfgOutput, {}, fault))
    throw Failure{fault.message, fault.exit_code};
}

// A port, IRQ or DMA value: -1 (the device's own) or lo..hi.
int16_t ParseHardwareValue(const std::string& flag, const std::string& text, long hi) {
  // -1 is let through apart from the range, as it lies below it: for --irq, whose limit is 15, -1
  // and 0fh pass while -2 and 16 are refused. `hi` must not exceed 0x7FFF, or the cast to int16_t
  // below could change the value.
  const auto n = ParseNumber(text);
  if (!n || (*n != -1 && (*n < 0 || *n > hi))) {
    throw Failure{
        flag + " takes -1 or a number from 0 to " + std::to_string(hi) + ", not '" + text + "'",
        exit_code::kUsage};
  }
  return static_cast<int16_t>(*n);
}

// The values of an existing file, or the defaults; a file that is there
// but unusable is reported and replaced.
KitConfig StartingValues(const std::string& path) {
  KitConfig config;
  // Checked before anything is read or asked, so that a path that cannot be written is refused
  // before the user has answered the questions.
  CheckOutputPath(path);
  foliant::tools::FileFault fault;
  // False has two meanings, told apart by the message: a message means something is wrong with the
  // path, none means there is no file, which is normal on a first run.
  if (!foliant::tools::IsRegularInput(path, fault)) {
    if (!fault.message.empty()) throw Failure{fault.message, fault.exit_code};
    return config;  // no file yet
  }
  // Read into an object of its own, so that a failed read cannot leave some of its values among
  // the defaults returned below.
  KitConfig existing;
  Failure failure;
  if (!ReadCfg(path, &existing, &failure)) {
    std::cerr << "msetup: ignoring the existing file: " << failure.message << "\n";
    return config;
  }
  return existing;
}

// Asks until the answer parses; the empty answer keeps `current`.
template <typename Parse>
int Ask(const std::string& prompt, const std::string& current, const std::string& hint,
        Parse parse) {
  for (;;) {
    std::cout << prompt << " [" << current << "]: " << std::flush;
    std::string line;
    // At the end of the input getline would fail again on each turn, so the loop has to be left by
    // an exception; it also skips Write, which keeps the message true.
    if (!std::getline(std::cin, line)) {
      std::cout << "\n";
      throw Failure{"the input ended before the setup was complete; nothing was written"};
    }
    // The current value is parsed like a typed answer, so callers must pass text that `parse`
    // accepts; otherwise Enter would only bring the hint again.
    if (Trim(line).empty()) line = current;
    if (auto value = parse(line)) return *value;
    std::cout << hint << "\n";
  }
}

// Works on a copy and asks for device, rate and mode only; the card type, port, IRQ and DMA
// channel pass through as they came, from the existing file or the defaults.
KitConfig AskSettings(KitConfig config) {
  std::cout << "Sound device:\n"
               "  detect  -1  the host's audio output, or No Sound when there is none\n"
               "  gus      0  Gravis UltraSound\n"
               "  pas      1  Pro Audio Spectrum\n"
               "  wss      2  Windows Sound System\n"
               "  sb       3  Sound Blaster\n"
               "  none     4  No Sound\n"
               "The four cards all play through the host's audio output.\n";
  config.device = static_cast<int16_t>(
      Ask("Device", DeviceChoiceName(config.device),
          "Please answer detect, gus, pas, wss, sb, none or a number from -1 to 4.", ParseDevice));
  const std::string range =
      std::to_string(kit::kMinMixingRate) + " to " + std::to_string(kit::kMaxMixingRate);
  const bool rate_ok =
      config.mixing_rate >= kit::kMinMixingRate && config.mixing_rate <= kit::kMaxMixingRate;
  // A stored rate out of range cannot be offered, since Enter would send it to ParseRate and be
  // refused; 44100 stands in for it.
  const std::string rate_now = rate_ok ? std::to_string(config.mixing_rate) : "44100";
  config.mixing_rate =
      static_cast<uint16_t>(Ask("Mixing rate in Hz, " + range, rate_now,
                                "Please answer a rate from " + range + " Hz.", ParseRate));
  // The same for the mode: an unusable stored one is offered as "best".
  const std::string mode_now =
      kit::IsValidOutputMode(config.output_mode) ? ModeName(config.output_mode) : "best";
  config.output_mode = static_cast<int16_t>(
      Ask("Output mode (best, mono8, mono16, stereo8, stereo16)", mode_now,
          "Please answer best, mono8, mono16, stereo8 or stereo16.", ParseMode));
  return config;
}

int ListDevices() {
  // SDL_MAIN_HANDLED leaves the program its own main, and SDL then wants this call before
  // SDL_Init.
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::cerr << "msetup: no audio output: " << SDL_GetError() << "\n";
    return exit_code::kRefusedOrFaults;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  std::cout << "Audio driver: " << (driver ? driver : "none") << "\n";
  // The argument 0 asks for outputs, not for recording devices. SDL returns -1 when it cannot tell
  // the devices, which need not mean there is no output, so that case shares the message for an
  // empty list.
  const int count = SDL_GetNumAudioDevices(0);
  if (count <= 0) {
    std::cout << "No output devices are listed; the default output is used where there is one.\n";
  } else {
    std::cout << "Output devices (the kit plays through the default one):\n";
    for (int i = 0; i < count; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, 0);
      std::cout << "  " << (name ? name : "(unnamed)") << "\n";
    }
  }
  SDL_Quit();
  return 0;
}

// The values are printed before they are judged, so a file the kit cannot use is still shown in
// words and only the exit code tells of it. A file that cannot be read or decoded throws instead.
int Show(const std::string& path) {
  KitConfig config;
  Failure failure;
  if (!ReadCfg(path, &config, &failure)) throw failure;
  std::cout << path << ":\n" << kit::DescribeKitConfig(config);
  return kit::CheckKitConfig(config).empty() ? exit_code::kOk : exit_code::kRefusedOrFaults;
}

// `make_folder`: the per-user file's folder is made when it is not there.
int Write(const std::string& path, const KitConfig& config, bool make_folder) {
  // Repeated here although StartingValues checks too: a run with neither settings nor a terminal
  // comes here without it, and while questions were being answered the path may have changed.
  CheckOutputPath(path);
  std::string error;
  if (!kit::WriteMidasCfgFile(path, config, &error, make_folder)) {
    throw Failure{error, exit_code::kCantCreate};
  }
  std::cout << "Wrote " << path << ":\n" << kit::DescribeKitConfig(config);
  return exit_code::kOk;
}

// Declared ahead so that main, which has to stand outside the unnamed namespace, can call it.
int Main(int argc, char** argv);

}  // namespace

// What is not a message of its own ends the program with one line, never
// an abort.
int main(int argc, char** argv) {
  try {
    // Failure is not a std::exception and is caught inside Main, so what arrives at the handler
    // below is unexpected, such as a failed allocation.
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "msetup: internal error: " << e.what() << "\n";
    return exit_code::kSoftware;
  }
}

namespace {

int Main(int argc, char** argv) {
  CLI::App app{
      "Writes MIDAS.CFG, the sound kit's configuration, in the current folder\n"
      "(--user: the per-user one, which the reader takes for an issue that has\n"
      "none beside it). With no settings it asks for them when the input is a\n"
      "terminal, and writes the detection defaults otherwise. Settings not given\n"
      "keep the values of an existing file.",
      "msetup"};
  app.set_version_flag("--version", std::string("msetup ") + FOLIANT_VERSION);

  // The settings are taken as text, not as numbers, so that the parsers above can accept names and
  // forms such as 220h and word the refusals themselves.
  std::string device_text, rate_text, mode_text, card_text, port_text, irq_text, dma_text;
  std::string file = kit::kMidasCfgName;
  std::string show_file;
  bool interactive = false;

  auto* device =
      app.add_option("--device", device_text, "detect, gus, pas, wss, sb or none (or -1 to 4)")
          ->type_name("DEVICE");
  auto* rate = app.add_option("--rate", rate_text,
                              "Mixing rate, " + std::to_string(kit::kMinMixingRate) + " to " +
                                  std::to_string(kit::kMaxMixingRate) + " Hz")
                   ->type_name("HZ");
  auto* mode = app.add_option("--mode", mode_text, "best, mono8, mono16, stereo8 or stereo16")
                   ->type_name("MODE");
  auto* card =
      app.add_option("--card", card_text, "Card type within the device's family")->type_name("N");
  auto* port = app.add_option("--port", port_text, "I/O port, e.g. 220h (kept, not used here)")
                   ->type_name("N");
  auto* irq =
      app.add_option("--irq", irq_text, "IRQ, 0 to 15 (kept, not used here)")->type_name("N");
  auto* dma = app.add_option("--dma", dma_text, "DMA channel, 0 to 7 (kept, not used here)")
                  ->type_name("N");
  auto* file_option =
      app.add_option("--file", file, "The file to write or show (default MIDAS.CFG)")
          ->type_name("PATH")
          ->check(foliant::common::NamedPath());
  bool user = false;
  app.add_flag("--user", user,
               "Write or show the per-user file, $XDG_CONFIG_HOME/foliant/MIDAS.CFG (default "
               "~/.config/foliant/MIDAS.CFG), for every issue without a MIDAS.CFG of its own");
  // With expected(0, 1) the file name may be left out; `show_file` then stays empty and the
  // default or per-user file is shown.
  auto* show = app.add_option("--show", show_file, "Print a file's values in words and exit")
                   ->expected(0, 1)
                   ->type_name("[FILE]")
                   ->check(foliant::common::NamedPath());
  bool list_devices = false;
  auto* list =
      app.add_flag("--list-devices", list_devices, "List the host's audio output devices and exit");
  auto* ask = app.add_flag("--interactive", interactive,
                           "Ask for the settings even when the input is not a terminal");
  app.footer(
      "-1 for the card type, port, IRQ or DMA channel keeps the device's own.\n"
      "Numbers may be written in hex as 0x220 or 220h.\n"
      "\n"
      "Exit codes:\n"
      "  0   done (--show: a file this platform can use)\n"
      "  1   --show: a file the kit cannot use; input that ended before the setup\n"
      "      was complete; settings that cannot be used; no audio output\n"
      "  64  a bad command line (an unknown option, a value out of range, an empty\n"
      "      file name)\n"
      "  65  a file too large to be a configuration file\n"
      "  66  a file to show missing, unreadable or not a regular file\n"
      "  73  the file cannot be written, or a folder, pipe or device stands in its place;\n"
      "      --user without XDG_CONFIG_HOME or HOME to find it by");

  // The parser gives a bare --show and --show '' alike: the empty name is
  // looked for here, and refused as any empty name of a file is.
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    // Both spellings of an empty name are caught: "--show=" and "--show" followed by an empty
    // argument. A bare --show at the end passes, and the search stops at "--", after which nothing
    // is an option.
    const std::string_view arg = argv[i];
    if (arg == "--show=" || (arg == "--show" && i + 1 < argc && argv[i + 1][0] == '\0')) {
      std::cerr << "--show: an empty name; give a file name, or --show alone\n"
                << "Run with --help for more information.\n";
      return exit_code::kUsage;
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version requests arrive as exceptions too: app.exit prints the text and returns 0
    // for them. CLI11's various error codes are all reduced to the one for a bad command line.
    const int code = app.exit(e);
    return code == 0 ? exit_code::kOk : exit_code::kUsage;
  }

  try {
    bool any_setting = false;
    for (CLI::Option* setting : {device, rate, mode, card, port, irq, dma}) {
      any_setting = any_setting || setting->count() > 0;
    }
    // All settings together count as one action. "--device sb --rate 22050" gives 1 and is
    // accepted; with --show added it gives 2 and is refused. --user and --file only choose the
    // file, so they are not counted.
    const int actions = (any_setting ? 1 : 0) + (show->count() ? 1 : 0) + (list->count() ? 1 : 0) +
                        (ask->count() ? 1 : 0);
    if (actions > 1) {
      throw Failure{
          "settings, --show, --list-devices and --interactive cannot be combined (see --help)",
          exit_code::kUsage};
    }
    // Comes before --user is looked at, since listing needs no file and must work without a home
    // folder.
    if (list->count()) return ListDevices();
    if (user) {
      // The count is asked, not the text, because `file` holds the default name even when --file
      // was not given.
      if (file_option->count()) {
        throw Failure{"--user and --file name two files; give one of them", exit_code::kUsage};
      }
      file = kit::UserMidasCfgPath();
      if (file.empty()) {
        throw Failure{"--user: neither XDG_CONFIG_HOME nor HOME is set", exit_code::kCantCreate};
      }
    }
    // A name given to --show wins over --file and --user; a bare --show takes the file those have
    // chosen.
    if (show->count()) return Show(show_file.empty() ? file : show_file);

    // Stays at the defaults when there are no settings, no --interactive and no terminal; an
    // existing configuration file is then replaced without being read.
    KitConfig config;
    if (any_setting) {
      // The existing values come first and the given settings are laid over them, so "--rate
      // 22050" alone keeps the stored device and mode.
      config = StartingValues(file);
      if (device->count()) {
        const auto v = ParseDevice(device_text);
        if (!v) {
          throw Failure{"--device takes detect, gus, pas, wss, sb, none or -1 to 4, not '" +
                            device_text + "'",
                        exit_code::kUsage};
        }
        config.device = static_cast<int16_t>(*v);
      }
      if (rate->count()) {
        const auto v = ParseRate(rate_text);
        if (!v) {
          throw Failure{"--rate takes a rate from " + std::to_string(kit::kMinMixingRate) + " to " +
                            std::to_string(kit::kMaxMixingRate) + " Hz, not '" + rate_text + "'",
                        exit_code::kUsage};
        }
        config.mixing_rate = static_cast<uint16_t>(*v);
      }
      if (mode->count()) {
        const auto v = ParseMode(mode_text);
        if (!v) {
          throw Failure{
              "--mode takes best, mono8, mono16, stereo8 or stereo16, not '" + mode_text + "'",
              exit_code::kUsage};
        }
        config.output_mode = static_cast<int16_t>(*v);
      }
      // The limit 0x7FFF is the largest value of the 16-bit signed field; the IRQ and DMA limits
      // are narrower.
      if (card->count()) config.card_type = ParseHardwareValue("--card", card_text, 0x7FFF);
      if (port->count()) config.port = ParseHardwareValue("--port", port_text, 0x7FFF);
      if (irq->count()) config.irq = ParseHardwareValue("--irq", irq_text, 15);
      if (dma->count()) config.dma = ParseHardwareValue("--dma", dma_text, 7);
      // Values kept from the file have passed none of the parsers above, so the whole is checked
      // before writing. The questions take another way: they offer a default for an unusable rate
      // or mode.
      const std::string problem = kit::CheckKitConfig(config);
      if (!problem.empty()) {
        throw Failure{"the settings cannot be used: " + problem + " (kept from " + file + ")"};
      }
    } else if (interactive || isatty(STDIN_FILENO)) {
      // StartingValues runs before the first question, so a path that is refused ends the program
      // at once.
      config = AskSettings(StartingValues(file));
    }
    // The folder is made for the per-user file only; elsewhere a missing folder is an error.
    return Write(file, config, user);
  } catch (const Failure& failure) {
    std::cerr << "msetup: " << failure.message << "\n";
    return failure.code;
  }
}

}  // namespace
