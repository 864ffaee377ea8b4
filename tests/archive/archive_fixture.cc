/*
 * Makes archives for tests in two ways. WriteArchive hands its entries to libarchive and leaves a
 * file on disk, while ZipWithBomb and StoredLha lay out the headers themselves with the
 * little-endian Put helpers and return the whole archive as a string. SampleDisk reads the
 * sample's files and gives an entry list that suits all three. A link target in an entry counts
 * only in WriteArchive; the other two write the entry's bytes as a plain member.
 */
#include "archive/archive_fixture.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace foliant::testing {
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, with no error raised.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Low byte first; bits above the low 16 are dropped.
void Put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

uint32_t Crc32(const std::string& bytes) {
  return uint32_t(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace

void WriteArchive(const fs::path& file, ArchiveFormat format,
                  const std::vector<ArchiveEntry>& entries) {
  archive* a = archive_write_new();
  switch (format) {
    case ArchiveFormat::kZip:
      archive_write_set_format_zip(a);
      break;
    case ArchiveFormat::k7z:
      archive_write_set_format_7zip(a);
      break;
    case ArchiveFormat::kTarGz:
      archive_write_set_format_pax_restricted(a);
      archive_write_add_filter_gzip(a);
      break;
  }
  // The format and filter have to be chosen before this call, which starts the output.
  if (archive_write_open_filename(a, file.c_str()) != ARCHIVE_OK)
    throw std::runtime_error(std::string("cannot write ") + file.string());
  for (const ArchiveEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_mtime(entry, 0, 0);
    // A link has no data of its own, so the entry's bytes are ignored here.
    if (!e.link_to.empty()) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_perm(entry, 0777);
      archive_entry_set_symlink(entry, e.link_to.c_str());
      archive_write_header(a, entry);
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
      // The size goes into the header, so it must be set before the header is written.
      archive_entry_set_size(entry, la_int64_t(e.bytes.size()));
      archive_write_header(a, entry);
      archive_write_data(a, e.bytes.data(), e.bytes.size());
    }
    archive_entry_free(entry);
  }
  // Closing writes what can only follow the last member, such as a zip's central directory.
  archive_write_close(a);
  archive_write_free(a);
}

std::string SampleIssueBytes() { return ReadAll(fs::path(FOLIANT_SAMPLE_DIR) / "sample.issue"); }

std::vector<ArchiveEntry> SampleDisk(const std::string& folder, const std::string& issue,
                                     bool with_cfg) {
  const fs::path sample = FOLIANT_SAMPLE_DIR;
  const std::string at = folder.empty() ? "" : folder + "/";
  std::vector<ArchiveEntry> entries = {{at + issue, SampleIssueBytes()}};
  for (const char* tune : {"m1.dat", "m2.dat", "m3.dat"}) {
    std::string upper = tune;
    // The cast matters because toupper is undefined for negative char values.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    entries.push_back({at + upper, ReadAll(sample / tune)});
  }
  if (with_cfg) entries.push_back({at + "MIDAS.CFG", ReadAll(sample / "MIDAS.CFG")});
  return entries;
}

std::string ZipWithBomb(const std::vector<ArchiveEntry>& entries, const std::string& bomb_name,
                        uint64_t inflated, uint32_t declared) {
  struct Member {
    std::string name, data;
    uint16_t method;
    uint32_t crc, size;
  };
  std::vector<Member> members;
  for (const ArchiveEntry& e : entries)
    members.push_back({e.name, e.bytes, 0, Crc32(e.bytes), uint32_t(e.bytes.size())});
  // The bomb: zeros deflated, a chunk at a time.
  std::string deflated;
  z_stream z{};
  // Negative window bits give raw deflate without zlib's header and trailer, the form a zip member
  // holds.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  const std::string zeros(1 << 20, '\0');
  uint64_t left = inflated;
  char out[65536];
  // 64 MiB takes 64 rounds, the last one finishing the stream. With nothing to inflate there is
  // still one round, so the stream is properly ended.
  for (bool last = false; !last;) {
    const size_t now = size_t(std::min<uint64_t>(left, zeros.size()));
    left -= now;
    last = left == 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = uInt(now);
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      deflated.append(out, sizeof out - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  // Only the unpacked size is false. The packed size is taken from the data, so member offsets
  // stay right.
  members.push_back({bomb_name, deflated, 8, 0, declared});

  std::string zip, directory;
  for (const Member& m : members) {
    const uint32_t offset = uint32_t(zip.size());
    // These fields run in the same order in the local and central headers, so both make the same
    // claim about size.
    std::string common;
    Put16(common, 20);  // version needed
    Put16(common, 0);   // flags
    Put16(common, m.method);
    Put16(common, 0);     // time
    Put16(common, 0x21);  // date: 1980-01-01
    Put32(common, m.crc);
    Put32(common, uint32_t(m.data.size()));
    Put32(common, m.size);
    Put16(common, uint16_t(m.name.size()));
    Put16(common, 0);  // extra
    zip += "PK\x03\x04" + common + m.name + m.data;
    directory += "PK\x01\x02";
    Put16(directory, 20);  // made by
    directory += common;
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory += m.name;
  }
  const uint32_t at = uint32_t(zip.size());
  zip += directory + "PK\x05\x06";
  Put16(zip, 0);
  Put16(zip, 0);
  // The count is written twice: entries on this disk, then entries in total.
  Put16(zip, uint16_t(members.size()));
  Put16(zip, uint16_t(members.size()));
  Put32(zip, uint32_t(directory.size()));
  Put32(zip, at);
  Put16(zip, 0);
  return zip;
}

std::string StoredLha(const std::vector<ArchiveEntry>& entries) {
  // LHA's CRC-16 (the ARC polynomial, reflected, from 0) of the data.
  const auto crc16 = [](const std::string& data) {
    uint16_t crc = 0;
    for (unsigned char c : data) {
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = uint16_t(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
  };
  std::string lha;
  for (const ArchiveEntry& e : entries) {
    std::string name = e.name;
    for (char& c : name)
      if (c == '/') c = '\\';
    std::string header = "-lh0-";
    Put32(header, uint32_t(e.bytes.size()));  // stored: as large packed as unpacked
    Put32(header, uint32_t(e.bytes.size()));
    Put32(header, 0x00210000);  // DOS time and date: 1980-01-01
    header += char(0x20);       // attribute: archive
    header += char(0);          // header level 0
    header += char(name.size());
    header += name;
    Put16(header, crc16(e.bytes));
    // The checksum is the header's byte sum modulo 256. It and the length byte before it count in
    // neither value: a 6-letter name gives 22 + 6 = 28. The length must fit one byte, so names may
    // have at most 233 bytes.
    uint8_t sum = 0;
    for (unsigned char c : header) sum = uint8_t(sum + c);
    lha += char(header.size());
    lha += char(sum);
    lha += header + e.bytes;
  }
  // A zero where the next header's length would stand ends the list.
  lha += '\0';  // the end of the archive
  return lha;
}

}  // namespace foliant::testing
