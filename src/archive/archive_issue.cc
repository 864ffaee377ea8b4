/*
 * Recognises archives by their first bytes and takes one issue out of an archive, together with
 * the members beside it, into memory. Opening runs in three stages: every header is walked and the
 * acceptable regular files are read whole under the size limits, one member is chosen by name or
 * because it is the sole issue, and the members of its folder are moved into a MemoryFolder.
 * libarchive is reached through function pointers bound at run time, which must outlive the reader
 * that uses them. Failures return nullopt with an exit code and message in the caller's fault,
 * which also collects notes on members passed over.
 */
#include "archive/archive_issue.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/shared_library.h"
#include "host_files/input_file.h"
#include "platform_interface/exit_codes.h"
#include "tool_files.h"

namespace foliant::archive {
namespace fs = std::filesystem;
using tools::Thousands;

namespace {

// A head too short for the signature gives false before memcmp runs, so callers may probe a far
// offset in a small file.
bool StartsWith(std::span<const uint8_t> bytes, size_t at, std::string_view magic) {
  return bytes.size() >= at + magic.size() &&
         std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameInAnyCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

// Takes the leaf alone, so a tune gets the tune limit in whichever folder it lies.
bool IsTuneName(std::string_view leaf) {
  return SameInAnyCase(leaf, "m1.dat") || SameInAnyCase(leaf, "m2.dat") ||
         SameInAnyCase(leaf, "m3.dat");
}

// A member's name split into its folder and its own name, or nullopt (with
// `why`) for a name that must not be taken as one: absolute, with a drive,
// or climbing out with "..". DOS archivers wrote "\" between folders.
struct MemberName {
  std::string full;    // "DISK/FOLIANT.EXE"
  std::string folder;  // "DISK", "" at the top
  std::string leaf;    // "FOLIANT.EXE"
};
// Every nullopt return sets `why`, and success leaves it untouched; the caller relies on this to
// tell the two apart.
std::optional<MemberName> SplitName(std::string name, std::string* why) {
  // This comes before the checks below, so "\DISK\A.DAT" is caught as absolute and "..\A.DAT" as
  // climbing.
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty()) {
    *why = "a member without a name";
    return std::nullopt;
  }
  if (name[0] == '/' || (name.size() >= 2 && name[1] == ':')) {
    *why = "an absolute name, not taken";
    return std::nullopt;
  }
  std::vector<std::string> parts;
  // Empty parts and "." are dropped: "./DISK//FOLIANT.EXE" gives DISK and FOLIANT.EXE. With `<=`,
  // a trailing slash yields one last empty part, and `slash + 1` then moves past the end and stops
  // the loop. Only a part that is exactly ".." is refused, so "A..B" stays a plain name.
  for (size_t from = 0; from <= name.size();) {
    size_t slash = name.find('/', from);
    if (slash == std::string::npos) slash = name.size();
    const std::string part = name.substr(from, slash - from);
    if (part == "..") {
      *why = "a name that climbs out of the archive, not taken";
      return std::nullopt;
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    from = slash + 1;
  }
  if (parts.empty()) {
    *why = "a member without a name";
    return std::nullopt;
  }
  MemberName out;
  out.leaf = parts.back();
  for (size_t i = 0; i + 1 < parts.size(); ++i) out.folder += (i ? "/" : "") + parts[i];
  out.full = out.folder.empty() ? out.leaf : out.folder + "/" + out.leaf;
  return out;
}

struct Member {
  MemberName name;
  std::vector<uint8_t> bytes;
  // Set once the bytes are complete, from ReadsAsDataFile; members that are not issues are kept as
  // well, since they may belong to the chosen issue's folder.
  bool issue = false;
};

// The functions of libarchive this reader calls.
#define FOLIANT_LIBARCHIVE_FUNCTIONS(X) \
  X(read_new)                           \
  X(read_support_filter_all)            \
  X(read_support_format_zip)            \
  X(read_support_format_7zip)           \
  X(read_support_format_rar)            \
  X(read_support_format_rar5)           \
  X(read_support_format_lha)            \
  X(read_support_format_tar)            \
  X(read_open_fd)                       \
  X(read_next_header)                   \
  X(read_data)                          \
  X(read_free)                          \
  X(error_string)                       \
  X(entry_pathname_utf8)                \
  X(entry_pathname)                     \
  X(entry_filetype)                     \
  X(entry_hardlink)                     \
  X(entry_size_is_set)                  \
  X(entry_size)

// libarchive, loaded when an archive is opened and not before: it brings
// libxml2, ICU and the shared C++ library with it (about 2 MiB resident),
// which a run of a loose issue file never needs. It stays loaded once
// loaded (RTLD_NODELETE), so the next archive finds it at once.
class Libarchive {
 public:
  // The error starts as the load error, and binding stops at the first function not found, so the
  // message names that one. The pointers may be called only when error() is empty.
  Libarchive() : library_(FOLIANT_LIBARCHIVE_SONAME), error_(library_.load_error()) {
    if (!library_.loaded()) return;
#define FOLIANT_BIND(name)                                      \
  if (error_.empty() && !library_.Bind(name, "archive_" #name)) \
    error_ = library_.soname() + " has no archive_" #name;
    FOLIANT_LIBARCHIVE_FUNCTIONS(FOLIANT_BIND)
#undef FOLIANT_BIND
  }
  Libarchive(const Libarchive&) = delete;
  Libarchive& operator=(const Libarchive&) = delete;
  // Empty when every function was found.
  const std::string& error() const { return error_; }

// The same list declares the pointers and binds them, so a function added there gets both. Each
// type comes from libarchive's own header, and each pointer is null until bound.
#define FOLIANT_MEMBER(name) decltype(&::archive_##name) name = nullptr;
  FOLIANT_LIBARCHIVE_FUNCTIONS(FOLIANT_MEMBER)
#undef FOLIANT_MEMBER

 private:
  common::SharedLibrary library_;
  std::string error_;
};

// libarchive's reader over an open descriptor, closed with it.
class Reader {
 public:
  // Takes over the descriptor: from here on the destructor closes it, on every return path.
  Reader(const Libarchive& lib, int fd) : lib_(lib), fd_(fd), a_(lib.read_new()) {
    // Filters undo an outer compression and formats parse the container inside. No raw format is
    // enabled, so a lone gzip stream around a plain file is not read as an archive of one member.
    lib_.read_support_filter_all(a_);
    lib_.read_support_format_zip(a_);
    lib_.read_support_format_7zip(a_);
    lib_.read_support_format_rar(a_);
    lib_.read_support_format_rar5(a_);
    lib_.read_support_format_lha(a_);
    lib_.read_support_format_tar(a_);
  }
  ~Reader() {
    // The reader is freed while its descriptor is still open, and only then is the descriptor
    // closed.
    lib_.read_free(a_);
    ::close(fd_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ::archive* get() { return a_; }
  std::string Error() {
    const char* e = lib_.error_string(a_);
    return e ? e : "unknown error";
  }

 private:
  const Libarchive& lib_;
  int fd_;
  ::archive* a_;
};

// Falls back from the UTF-8 name to the stored one and then to a made-up label. The label has no
// slash and no "..", so SplitName accepts it and the member is still read.
std::string NameOf(const Libarchive& lib, archive_entry* entry, size_t index) {
  if (const char* utf8 = lib.entry_pathname_utf8(entry)) return utf8;
  if (const char* name = lib.entry_pathname(entry)) return name;
  return "(member " + std::to_string(index + 1) + ", its name unreadable)";
}

// The names of `members`, comma-separated, the first `most` of them.
std::string NameList(const std::vector<std::string>& names, size_t most = 20) {
  // With 23 names and a limit of 20, the first 20 are listed, followed by ", and 3 more".
  std::string out;
  for (size_t i = 0; i < names.size() && i < most; ++i) out += (i ? ", " : "") + names[i];
  if (names.size() > most) out += ", and " + std::to_string(names.size() - most) + " more";
  return out;
}

}  // namespace

bool LooksLikeArchive(std::span<const uint8_t> head) {
  // An LHA header has its method at bytes 2 to 6, such as "-lh5-", after two bytes that vary, so
  // it cannot be matched as a fixed prefix.
  const bool lha = head.size() >= 7 && head[2] == '-' && head[3] == 'l' &&
                   (head[4] == 'h' || head[4] == 'z') && head[6] == '-';
  // Compressed streams count as archives here because a tar may lie inside; whether one does is
  // found out only on opening. The tar magic needs 257 + 5 = 262 bytes of head. The xz signature
  // is split in two literals because the escape \xFD would otherwise swallow the 7 after it as
  // another hex digit.
  return StartsWith(head, 0, "PK\x03\x04") || StartsWith(head, 0, "PK\x05\x06") ||
         StartsWith(head, 0, "PK\x07\x08") || StartsWith(head, 0, "7z\xBC\xAF\x27\x1C") ||
         StartsWith(head, 0, "Rar!\x1A\x07") || lha || StartsWith(head, 257, "ustar") ||
         StartsWith(head, 0, "\x1F\x8B") || StartsWith(head, 0, "BZh") ||
         StartsWith(head, 0,
                    "\xFD"
                    "7zXZ") ||
         StartsWith(head, 0, "\x28\xB5\x2F\xFD");
}

bool IsArchiveFile(const fs::path& file) {
  constexpr size_t kHead = 512;  // the tar header's magic is the last looked at
  std::vector<uint8_t> head;
  const host_files::FileRead read = host_files::ReadRegularFile(file.string(), kHead, &head);
  // A file that cannot be opened or read counts as no archive, and the cause is not reported.
  if (!read.opened || read.error != 0) return false;
  if (head.size() > kHead) head.resize(kHead);
  return LooksLikeArchive(head);
}

std::optional<ArchiveIssue> OpenArchiveIssue(const fs::path& file, const std::string& member,
                                             ArchiveFault& fault, const ArchiveLimits& limits) {
  const std::string name = file.string();
  // Fills in the fault and yields nullopt, so each failure below is a single return statement.
  const auto fail = [&](int code, std::string message) {
    fault.exit_code = code;
    fault.message = std::move(message);
    return std::nullopt;
  };
  // Clears what an earlier call left, as the notes are appended to.
  fault = {};
  const host_files::OpenedFile opened = host_files::OpenRegularFile(name);
  if (opened.fd < 0)
    return fail(
        exit_code::kNoInput,
        name + ": " + (opened.refused ? "not a regular file" : std::strerror(opened.error)));
  // Declared before the reader, so it is destroyed after it: the reader's destructor still calls
  // through these pointers.
  const Libarchive lib;
  // No Reader owns the descriptor yet, so this path has to close it itself.
  if (!lib.error().empty()) {
    ::close(opened.fd);
    return fail(exit_code::kUnavailable, name + ": cannot read archives: " + lib.error());
  }
  Reader reader(lib, opened.fd);
  if (lib.read_open_fd(reader.get(), opened.fd, 65536) != ARCHIVE_OK)
    return fail(exit_code::kDataErr,
                name + ": not an archive this program reads (" + reader.Error() + ")");

  std::vector<Member> members;
  uint64_t total = 0;
  for (size_t index = 0;; ++index) {
    archive_entry* entry = nullptr;
    const int status = lib.read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // Only results worse than a warning end the walk; libarchive's codes grow more negative with
    // severity.
    if (status < ARCHIVE_WARN)
      return fail(exit_code::kDataErr, name + ": cannot be read as an archive after " +
                                           std::to_string(index) + " members (" + reader.Error() +
                                           ")");
    // Each header counts, folders and passed-over members included. With a limit of 3, the fourth
    // header, index 3, is refused.
    if (index >= limits.members)
      return fail(exit_code::kDataErr, name + ": holds more than " + Thousands(limits.members) +
                                           " members, too many for an issue's archive");
    const std::string raw = NameOf(lib, entry, index);
    const mode_t type = lib.entry_filetype(entry);
    if (type == AE_IFDIR) continue;
    std::string why;
    std::optional<MemberName> split = SplitName(raw, &why);
    if (split && type == AE_IFLNK) why = "a symbolic link, not followed";
    // Tested before the plain type check so that the note names the hard link.
    if (split && type != AE_IFLNK && lib.entry_hardlink(entry) != nullptr)
      why = "a hard link, not followed";
    if (split && why.empty() && type != AE_IFREG) why = "not a regular file";
    // Past this point `split` holds a value, since a refused name always comes with a reason.
    if (!why.empty()) {
      fault.notes.push_back(raw + ": " + why);
      continue;
    }
    const uint64_t cap = IsTuneName(split->leaf) ? limits.tune_bytes : limits.member_bytes;
    const std::string what = IsTuneName(split->leaf) ? "a tune" : "an issue file";
    const auto too_large = [&](const std::string& size) {
      return fail(exit_code::kDataErr, name + ": " + raw + ": " + size + " bytes, too large for " +
                                           what + " (at most " + Thousands(cap) + ")");
    };
    // A declared size over the cap is refused before any data is unpacked.
    if (lib.entry_size_is_set(entry) && lib.entry_size(entry) >= 0 &&
        uint64_t(lib.entry_size(entry)) > cap)
      return too_large("is " + Thousands(uint64_t(lib.entry_size(entry))));
    // What the header says of the size is not trusted: the reading stops
    // at the cap whatever the member inflates to.
    Member m{*split, {}, false};
    uint8_t buf[65536];
    for (;;) {
      const la_ssize_t n = lib.read_data(reader.get(), buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        if (n == ARCHIVE_WARN || n == ARCHIVE_RETRY) continue;
        return fail(exit_code::kDataErr,
                    name + ": " + raw + ": cannot be read (" + reader.Error() + ")");
      }
      // Checked before the append, so a member's buffer never grows past its cap.
      if (m.bytes.size() + size_t(n) > cap)
        return too_large("inflates to more than " + Thousands(cap));
      // Counts unpacked bytes over all members read, so many members under their own caps still
      // meet a common limit.
      total += uint64_t(n);
      if (total > limits.total_bytes)
        return fail(exit_code::kDataErr, name + ": its members inflate to more than " +
                                             Thousands(limits.total_bytes) +
                                             " bytes in all, too much for an issue's archive");
      m.bytes.insert(m.bytes.end(), buf, buf + n);
    }
    m.issue = ReadsAsDataFile(m.bytes);
    members.push_back(std::move(m));
  }

  std::vector<std::string> issues;
  for (const Member& m : members)
    if (m.issue) issues.push_back(m.name.full);
  // Copied before the choice is made, so the caller has the list even when choosing fails.
  fault.issues = issues;

  const Member* chosen = nullptr;
  if (!member.empty()) {
    std::string why;
    const std::optional<MemberName> wanted = SplitName(member, &why);
    // An exact match anywhere beats one that differs in case: asked for "disk/a.dat", an archive
    // with "DISK/A.DAT" first and "disk/a.dat" second gives the second. A name SplitName refuses
    // matches nothing. The member found need not read as an issue.
    for (int pass = 0; pass < 2 && !chosen && wanted; ++pass) {
      for (const Member& m : members) {
        if (pass == 0 ? m.name.full == wanted->full : SameInAnyCase(m.name.full, wanted->full)) {
          chosen = &m;
          break;
        }
      }
    }
    if (!chosen)
      return fail(exit_code::kUsage,
                  name + ": --member " + member + ": no such member" +
                      (issues.empty() ? "; no member reads as an issue"
                                      : "; the issues inside are " + NameList(issues)));
  } else if (issues.size() > 1) {
    return fail(exit_code::kUsage, name + ": holds " + std::to_string(issues.size()) + " issues (" +
                                       NameList(issues, issues.size()) +
                                       "); name one with --member");
  } else if (issues.empty()) {
    std::vector<std::string> inside;
    for (const Member& m : members) inside.push_back(m.name.full);
    std::string message = name + ": no issue inside: ";
    message += inside.empty()
                   ? "it holds no regular file"
                   : "no member reads as an issue file (it holds " + NameList(inside) + ")";
    if (!fault.notes.empty()) message += "; passed over " + NameList(fault.notes);
    return fail(exit_code::kNoInput, message);
  } else {
    for (const Member& m : members)
      if (m.issue) chosen = &m;
  }

  std::error_code ec;
  const std::string absolute = fs::absolute(file, ec).lexically_normal().string();
  auto folder = std::make_shared<platform::MemoryFolder>();
  // The archive stands as a folder in the path: /games/x.zip with the member DISK/A.DAT gives
  // /games/x.zip/DISK.
  folder->path = chosen->name.folder.empty() ? absolute : absolute + "/" + chosen->name.folder;
  ArchiveIssue out;
  out.archive = name;
  out.member = chosen->name.full;
  // Must be a copy taken here, because the loop below moves the bytes out of every member it
  // lists, the chosen one included.
  out.bytes = chosen->bytes;
  out.program_path = folder->path + "/" + chosen->name.leaf;
  out.issues = std::move(issues);
  out.notes = fault.notes;
  // The folder as DOS lists it: a later member of the same name (in any
  // case) stands in for the earlier, as a later file of an archive does
  // when it is unpacked.
  for (Member& m : members) {
    // Folders are compared exactly, case included, and members in subfolders are left out.
    if (m.name.folder != chosen->name.folder) continue;
    // The chosen member keeps its place even against a later one of the same name; otherwise the
    // folder could hold other bytes than out.bytes.
    if (&m != chosen && SameInAnyCase(m.name.leaf, chosen->name.leaf)) continue;
    std::erase_if(folder->files, [&](const platform::MemoryFile& f) {
      return SameInAnyCase(f.name, m.name.leaf);
    });
    folder->files.push_back({m.name.leaf, std::move(m.bytes)});
  }
  out.folder = std::move(folder);
  return out;
}

}  // namespace foliant::archive
