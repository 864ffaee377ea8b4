// An issue as it is found: inside the archive of the original disk (zip,
// 7z, rar, rar5, lha/lzh, tar, the tar compressed or not), with its tunes
// and MIDAS.CFG in any folder of it. The members are read into memory,
// each under the tools' size cap; nothing is unpacked onto the disk, and a
// member's name never becomes a path. The issue comes out with the files
// of its folder inside the archive, for the virtual PC's DOS to find.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/input_caps.h"
#include "archive/issue_member.h"
#include "platform/dos_folder.h"

namespace foliant::archive {

struct ArchiveLimits {
  uint64_t member_bytes = kMaxIssueFileBytes;    // each member but the tunes
  uint64_t tune_bytes = kMaxTuneFileBytes;       // members named m1.dat, m2.dat, m3.dat
  uint64_t total_bytes = kMaxArchiveTotalBytes;  // all members together, as they inflate
  uint64_t members = 65536;                      // entries of the archive
};

// Whether a file that starts with `head` (its first 512 bytes, or all of a
// shorter file) is an archive by its format's signature: zip, 7z, rar,
// lha/lzh, tar, or a gzip, bzip2, xz or zstd stream (a compressed tar).
// A DataFile starts with its launcher line or the original's program and
// never looks like one.
bool LooksLikeArchive(std::span<const uint8_t> head);
// The same for a file on the disk; false for one that cannot be read.
bool IsArchiveFile(const std::filesystem::path& file);

// ReadsAsDataFile (issue_member.h) tells the issue among the members.

struct ArchiveIssue {
  std::string archive;  // the archive's path, as given
  std::string member;   // the issue's name inside ("DISK/FOLIANT.EXE")
  // The files of the issue's folder inside the archive, the issue among
  // them, under the name "ARCHIVE/FOLDER" with the archive's absolute path.
  std::shared_ptr<const platform::MemoryFolder> folder;
  std::string program_path;         // the issue as the reader opens it: folder path / its name
  std::vector<uint8_t> bytes;       // the issue's bytes
  std::vector<std::string> issues;  // every member that reads as a DataFile, in order
  // Members passed over: links, names that leave the archive, files of no
  // regular kind; one line each ("DISK/M1.DAT: a symbolic link, not followed").
  std::vector<std::string> notes;
};

struct ArchiveFault {
  int exit_code = 0;                // platform_interface/exit_codes.h
  std::string message;              // the whole line, naming the archive
  std::vector<std::string> issues;  // the issues inside, when the choice was the fault
  std::vector<std::string> notes;   // the members passed over, as in ArchiveIssue
};

// Reads the archive `file` and picks its issue: the member named `member`
// (matched as written, else in any case) when one is given, else the one
// member that reads as a DataFile. Faults: the archive cannot be read or
// a member is over its cap or inflates past it (kDataErr, 65); several
// issues and no `member`, or a `member` that is no member (kUsage, 64); no
// issue inside (kNoInput, 66, naming what is inside); the file missing or
// no regular file (kNoInput).
std::optional<ArchiveIssue> OpenArchiveIssue(const std::filesystem::path& file,
                                             const std::string& member, ArchiveFault& fault,
                                             const ArchiveLimits& limits = {});

}  // namespace foliant::archive
