// The host's files: every message they give, pinned in one table, and the
// behaviours behind them (nothing blocks, a cap is kept, an output is
// whole or absent and has the mode its policy states).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host_files/file_type.h"
#include "host_files/folders.h"
#include "host_files/input_file.h"
#include "host_files/output_file.h"
#include "host_files/output_rule.h"
#include "host_files/user_folders.h"
#include "support/watchdog.h"

namespace foliant::host_files {
namespace {
namespace fs = std::filesystem;

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "host_files_test-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void Put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A socket bound at `path`, closed again: the name stays as a socket.
void Socket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
  close(fd);
}

struct MessageCase {
  const char* name;
  // Makes what stands at the path, and gives the message of the call.
  std::function<std::string(const Folder&, std::string*)> run;
  // The message, with PATH for the path.
  std::string expected;
};

std::string ReadMessage(const std::string& path, size_t limit, Larger larger,
                        std::string_view noun = "file") {
  std::string bytes;
  return InputMessage(path, ReadRegularFile(path, limit, &bytes, larger), noun, "a script");
}

// Every message of the host's files, one row each; a named pipe is never
// opened in a way that could wait, so none of them hangs.
TEST(HostFiles, EveryMessage) {
  const std::vector<MessageCase> cases = {
      {"missing",
       [](const Folder& d, std::string* path) {
         *path = d.File("none");
         return ReadMessage(*path, 10, Larger::kLeaveUnread, "script file");
       },
       "PATH: no such script file"},
      {"missing below a file",
       [](const Folder& d, std::string* path) {
         Put(d.File("f"), "x");
         *path = d.File("f/none");
         return ReadMessage(*path, 10, Larger::kLeaveUnread);
       },
       "PATH: no such file"},
      {"a dangling link",
       [](const Folder& d, std::string* path) {
         *path = d.File("link");
         fs::create_symlink("gone", *path);
         return ReadMessage(*path, 10, Larger::kLeaveUnread);
       },
       "PATH: is a dangling link, not a regular file"},
      {"a folder",
       [](const Folder& d, std::string* path) {
         *path = d.path().string();
         return ReadMessage(*path, 10, Larger::kLeaveUnread);
       },
       "PATH: is a folder, not a regular file"},
      {"a named pipe",
       [](const Folder& d, std::string* path) {
         *path = d.File("pipe");
         EXPECT_EQ(mkfifo(path->c_str(), 0600), 0);
         return ReadMessage(*path, 10, Larger::kReadTheStart);
       },
       "PATH: is a named pipe, not a regular file"},
      {"a link to a device",
       [](const Folder& d, std::string* path) {
         *path = d.File("zero");
         fs::create_symlink("/dev/zero", *path);
         return ReadMessage(*path, 10, Larger::kReadTheStart);
       },
       "PATH: is a device, not a regular file"},
      {"a socket",
       [](const Folder& d, std::string* path) {
         *path = d.File("sock");
         Socket(*path);
         return ReadMessage(*path, 10, Larger::kReadTheStart);
       },
       "PATH: is a socket, not a regular file"},
      {"a name too long to open",
       [](const Folder& d, std::string* path) {
         *path = d.File(std::string(300, 'n'));
         return ReadMessage(*path, 10, Larger::kLeaveUnread, "issue file");
       },
       "PATH: cannot open the issue file: File name too long"},
      {"larger than the limit, by its size",
       [](const Folder& d, std::string* path) {
         *path = d.File("big");
         Put(*path, std::string(12345, 'x'));
         return ReadMessage(*path, 1000, Larger::kLeaveUnread);
       },
       "PATH: is 12,345 bytes, too large for a script (at most 1,000)"},
      {"an open that failed",
       [](const Folder& d, std::string* path) {
         *path = d.File("pipe");
         EXPECT_EQ(mkfifo(path->c_str(), 0600), 0);
         return InputMessage(*path, OpenRegularFile(*path), "issue file");
       },
       "PATH: is a named pipe, not a regular file"},
      {"an output over a named pipe",
       [](const Folder& d, std::string* path) {
         *path = d.File("pipe");
         EXPECT_EQ(mkfifo(path->c_str(), 0600), 0);
         return RefuseOutput(*path, OutputKind::kPng, {});
       },
       "refusing to write the PNG file to PATH: it is a named pipe"},
      {"an output over a link to a device",
       [](const Folder& d, std::string* path) {
         *path = d.File("null");
         fs::create_symlink("/dev/null", *path);
         return RefuseOutput(*path, OutputKind::kWav, {});
       },
       "refusing to write the WAV file to PATH: it is a device"},
      {"an output over an input of the run",
       [](const Folder& d, std::string* path) {
         Put(d.File("a.issue"), "x");
         *path = d.File("./a.issue");  // the same file by another name
         return RefuseOutput(*path, OutputKind::kTrace, {{d.File("a.issue"), "the issue"}});
       },
       "refusing to write the trace to PATH: it is the issue of this run"},
      {"an output over a file of another kind",
       [](const Folder& d, std::string* path) {
         *path = d.File("t.png");
         Put(*path, "not a picture");
         return RefuseOutput(*path, OutputKind::kPng, {});
       },
       "refusing to write the PNG file to PATH: it exists and is not a PNG file"},
      {"an output of no kind over a folder",
       [](const Folder& d, std::string* path) {
         *path = d.path().string();
         return RefuseNotRegular(*path, S_IFDIR);
       },
       "refusing to write PATH: it is a folder"},
      {"an output in a folder that is not there",
       [](const Folder& d, std::string* path) {
         *path = d.File("none/out.wav");
         OutputFile file;
         std::string why;
         file.Open(*path, kUsualOutput, &why);
         return why;
       },
       "cannot write PATH: No such file or directory"},
      {"an output whose commit finds the name taken",
       [](const Folder& d, std::string* path) {
         *path = d.File("shot.png");
         OutputFile file;
         std::string why;
         EXPECT_TRUE(file.Open(*path, kUsualOutput, &why)) << why;
         Put(*path, "taken");
         file.Commit(&why, Replace::kNo);
         return why;
       },
       "cannot write PATH: File exists"},
      {"a folder to make over a file",
       [](const Folder& d, std::string* path) {
         *path = d.File("f");
         Put(*path, "x");
         MadeFolders made;
         std::string why;
         made.Make(*path + "/sub", &why);
         return why;
       },
       "PATH: is a regular file, not a folder; cannot make PATH/sub"},
      {"a folder to make through a dangling link",
       [](const Folder& d, std::string* path) {
         *path = d.File("gone");
         fs::create_symlink(d.File("nowhere"), *path);
         MadeFolders made;
         std::string why;
         made.Make(*path + "/sub", &why);
         return why;
       },
       "PATH: is a symbolic link to nothing; not making PATH/sub through it (remove it first)"},
      {"an output through a linked folder",
       [](const Folder& d, std::string* path) {
         fs::create_directory(d.File("real"));
         *path = d.File("linked");
         fs::create_symlink(d.File("real"), *path);
         return LinkedFolderOnTheWay(d.path(), *path + "/x.txt");
       },
       "PATH: is a symbolic link; no output is written through a linked folder (remove it "
       "first)"},
  };
  for (const MessageCase& c : cases) {
    Folder dir;
    testing::Watchdog dog({dir.File("pipe")});
    std::string path;
    const std::string message = c.run(dir, &path);
    std::string expected = c.expected;
    for (size_t at; (at = expected.find("PATH")) != std::string::npos;)
      expected.replace(at, 4, path);
    EXPECT_EQ(message, expected) << c.name;
  }
}

// The words for what a path is are one table, and a regular file that
// reads well gives no message.
TEST(HostFiles, WhatAPathIs) {
  EXPECT_STREQ(DescribeFileType(S_IFDIR), "a folder");
  EXPECT_STREQ(DescribeFileType(S_IFIFO), "a named pipe");
  EXPECT_STREQ(DescribeFileType(S_IFCHR), "a device");
  EXPECT_STREQ(DescribeFileType(S_IFBLK), "a device");
  EXPECT_STREQ(DescribeFileType(S_IFLNK), "a dangling link");
  Folder dir;
  Put(dir.File("ok"), "12345");
  std::string bytes;
  const FileRead read = ReadRegularFile(dir.File("ok"), 5, &bytes);
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(bytes, "12345");
  EXPECT_EQ(InputMessage(dir.File("ok"), read), "");
}

// A read keeps its cap whatever the file does: the start of a larger file
// is one byte more than the cap (or nothing, when asked), a device is
// never read, and DOS's answers for what is no file stay as DOS gives them.
TEST(HostFiles, ReadsKeepTheirCap) {
  Folder dir;
  Put(dir.File("big"), std::string(100, 'x'));
  std::vector<uint8_t> bytes;
  FileRead read = ReadRegularFile(dir.File("big"), 10, &bytes, Larger::kReadTheStart);
  EXPECT_TRUE(read.longer);
  EXPECT_EQ(bytes.size(), 11u);
  read = ReadRegularFile(dir.File("big"), 10, &bytes, Larger::kLeaveUnread);
  EXPECT_TRUE(read.longer);
  EXPECT_EQ(read.size, 100u);
  EXPECT_TRUE(bytes.empty());
  read = ReadRegularFile(dir.File("big"), 100, &bytes, Larger::kLeaveUnread);
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(bytes.size(), 100u);

  // /proc's files say they are empty and are not: read to the end, capped.
  std::string status;
  read = ReadRegularFile("/proc/self/status", 1u << 20, &status);
  EXPECT_TRUE(read.ok());
  EXPECT_NE(status.find("Name:"), std::string::npos);
  read = ReadRegularFile("/proc/self/status", 8, &status);
  EXPECT_TRUE(read.longer);
  EXPECT_EQ(status.size(), 9u);
  EXPECT_EQ(InputMessage("/proc/self/status", read, "file", "a place"),
            "/proc/self/status: is more than 8 bytes, too large for a place (at most 8)");

  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  testing::Watchdog dog({dir.File("pipe")});
  EXPECT_EQ(OpenRegularFile(dir.File("pipe")).error, EACCES);
  EXPECT_EQ(OpenRegularFile("/dev/zero").error, EACCES);
  EXPECT_EQ(OpenRegularFile(dir.path().string()).error, EISDIR);
  EXPECT_EQ(OpenRegularFile(dir.File("none")).error, ENOENT);
}

// An output is whole or absent: until Commit the name keeps what it had,
// an abandoned file leaves no trace, and the file gets the mode its policy
// states.
TEST(HostFiles, OutputsAreWholeOrAbsent) {
  Folder dir;
  const std::string target = dir.File("out.dat");
  Put(target, "old");
  {
    OutputFile file;
    std::string why;
    ASSERT_TRUE(file.Open(target, {0600, false, true}, &why)) << why;
    file.Write("new");
    EXPECT_EQ(Text(target), "old");
  }  // abandoned
  EXPECT_EQ(Text(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  std::string why;
  ASSERT_TRUE(WriteFileBeside(target, std::string_view("new"), {0640, false, false}, &why)) << why;
  EXPECT_EQ(Text(target), "new");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // The usual output takes the umask, as a file open() makes.
  const mode_t mask = umask(027);
  ASSERT_TRUE(WriteFileBeside(target, std::string_view("usual"), kUsualOutput, &why)) << why;
  umask(mask);
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A link in the target's place is replaced, never written through.
  Put(dir.File("victim"), "keep");
  fs::remove(target);
  fs::create_symlink(dir.File("victim"), target);
  ASSERT_TRUE(WriteFileBeside(target, std::string_view("mine"), kUsualOutput, &why)) << why;
  EXPECT_EQ(Text(dir.File("victim")), "keep");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(Text(target), "mine");
}

// The folders an output needs go again when it fails, and a finished
// folder takes the place of an old one whole.
TEST(HostFiles, FoldersAreMadeAndPutInPlace) {
  Folder dir;
  {
    MadeFolders made;
    std::string why;
    ASSERT_TRUE(made.Make(dir.File("a/b/c"), &why)) << why;
    EXPECT_TRUE(fs::is_directory(dir.File("a/b/c")));
  }
  EXPECT_FALSE(fs::exists(dir.File("a")));

  fs::create_directory(dir.File("site"));
  Put(dir.File("site/old.html"), "old");
  const std::string made = MakeFolderBeside(dir.File("site"), "new", 0755);
  ASSERT_FALSE(made.empty());
  Put(made + "/index.html", "new");
  EXPECT_EQ(PutFolderInPlace(made, dir.File("site")), FolderSwap::kDone);
  EXPECT_EQ(Text(dir.File("site/index.html")), "new");
  EXPECT_FALSE(fs::exists(dir.File("site/old.html")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The XDG variables win when they hold an absolute path; a relative one is
// passed over for HOME; with neither there is no folder.
TEST(HostFiles, TheUsersOwnFolders) {
  struct Env {
    const char* name;
    std::string old;
    bool had;
  };
  std::vector<Env> saved;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "HOME"}) {
    const char* v = getenv(name);
    saved.push_back({name, v ? v : "", v != nullptr});
  }
  auto set = [](const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  const struct {
    const char *xdg, *home, *config, *state;
  } cases[] = {
      {"/x", "/h", "/x/foliant", "/x/foliant"},
      {"rel", "/h", "/h/.config/foliant", "/h/.local/state/foliant"},
      {nullptr, "/h", "/h/.config/foliant", "/h/.local/state/foliant"},
      {"", nullptr, "", ""},
      {"/x", "", "/x/foliant", "/x/foliant"},
  };
  for (const auto& c : cases) {
    set("XDG_CONFIG_HOME", c.xdg);
    set("XDG_STATE_HOME", c.xdg);
    set("HOME", c.home);
    EXPECT_EQ(UserFolderPath(UserFolder::kConfig), c.config) << (c.xdg ? c.xdg : "(unset)");
    EXPECT_EQ(UserFolderPath(UserFolder::kState), c.state) << (c.xdg ? c.xdg : "(unset)");
  }
  for (const Env& e : saved) set(e.name, e.had ? e.old.c_str() : nullptr);
}

}  // namespace
}  // namespace foliant::host_files
