// Reading the DataFile: a block with its own open, seek, read and close,
// and a run of records with one open, one seek and one 44-byte read per
// record. The file is open only while one block or run is read.
#pragma once
#include <cstdint>
#include <string>

#include "issue/issue_data.h"
#include "issue/issue_rules.h"
#include "platform_interface/dos.h"
#include "platform_interface/keyboard_bios.h"

namespace foliant::issue {

class DataFile {
 public:
  // With a keyboard, the console break key ends a run between two of its
  // reads, as DOS checks for it in its file services.
  explicit DataFile(platform::Dos& dos, platform::KeyboardBios* keyboard = nullptr)
      : dos_(dos), keyboard_(keyboard) {}

  // ProgramPath: the DataFile's own path.
  std::string ProgramPath;

  // Reads `count` bytes at `offset`; a failure or a short read ends the
  // program (throws Failure).
  void ReadBlock(uint32_t offset, uint8_t* dst, uint32_t count);

  // Reads straight into memory that is not ours (the video window) after
  // an Open and Seek of the caller's. A failure, or anything that unwinds
  // out of the read, closes the handle.
  int OpenAt(uint32_t offset);
  void ReadInto(int handle, uint32_t offset, uint8_t* dst, uint32_t count);
  void Close(int handle);

  // A run of records from record `first` on. Next() reads and unscrambles
  // the next record; it returns false at the end of the file (a short
  // read), which ends the run like an end marker. The caller bounds the
  // run by what it can keep. Before each read the break key is taken. The file is closed by
  // Finish() or when the run object goes out of scope.
  class Run final : public RecordRun {
   public:
    Run(DataFile& file, uint16_t first);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    bool Next(TextRecord& record) override;
    void Finish();

   private:
    DataFile& file_;
    int handle_ = -1;
    uint32_t offset_;
  };

  [[noreturn]] void Fail(const char* operation, uint32_t offset, int error) const;
  [[noreturn]] void FailShort(uint32_t offset, uint32_t asked, uint32_t got) const;

 private:
  platform::Dos& dos_;
  platform::KeyboardBios* keyboard_;
};

}  // namespace foliant::issue
