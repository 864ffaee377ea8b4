// Runs a built program as a person runs it: in a folder of its own, its
// output kept, and killed by a watchdog should it hang.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace foliant::testing {

struct ProgramRun {
  int code = -1;  // the exit code; 128 + N for a death by signal N
  std::string out, err;
};

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder under the test's temporary folder.
inline std::filesystem::path FreshFolder(const std::string& name) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("foliant-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// NAME and VALUE pairs for a child's environment.
using ChildEnv = std::vector<std::pair<std::string, std::string>>;

// The child's HOME and XDG_CONFIG_HOME are a folder of the run's own (`cwd`
// with ".home" added, removed after the run), so that a sound setup of
// whoever runs the tests never changes a result; `env` comes after them.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& cwd, const ChildEnv& env = {},
                             unsigned watchdog_seconds = 60) {
  const std::filesystem::path out = cwd.string() + ".stdout", err = cwd.string() + ".stderr";
  const std::filesystem::path home = cwd.string() + ".home";
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    alarm(watchdog_seconds);  // kept across exec: SIGALRM ends a hang
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProgramRun run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadText(out);
  run.err = ReadText(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  std::filesystem::remove_all(home);
  return run;
}

}  // namespace foliant::testing
