// sample-tunes: composes the sample issue's three background tunes and
// writes them as ProTracker modules m1.dat, m2.dat and m3.dat.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tunes.h"

int main(int argc, char** argv) {
  CLI::App app{
      "Composes the sample issue's three tunes: m1.dat, m2.dat, m3.dat (ProTracker M.K.)."};
  app.set_version_flag("--version", std::string("sample-tunes ") + FOLIANT_VERSION);
  std::string folder = ".";
  app.add_option("-o,--output", folder, "the folder to write the modules into")
      ->capture_default_str();
  // The macro returns from main itself after --help, --version or a bad option, so nothing below
  // runs in those cases.
  CLI11_PARSE(app, argc, argv);
  try {
    // All three tunes are composed before a file is opened, so a score that throws leaves the
    // folder untouched.
    const auto tunes = foliant::sample::SampleTunes();
    for (size_t i = 0; i < tunes.size(); ++i) {
      const std::string path = folder + "/m" + std::to_string(i + 1) + ".dat";
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(tunes[i].data()), std::streamsize(tunes[i].size()));
      // The flush pushes buffered bytes out while an error can still be reported; a failed open
      // shows up here too.
      if (!out.flush()) {
        std::fprintf(stderr, "sample-tunes: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sample-tunes: %s\n", e.what());
    return 1;
  }
  return 0;
}
