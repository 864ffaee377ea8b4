#include "issue/data_file.h"

#include <cstring>

#include "failure.h"

namespace foliant::issue {

// The original's run-time error report carried the error number alone; we
// name the file, the operation, the offset and the host's error number and
// text, because a number alone tells the user nothing.
void DataFile::Fail(const char* operation, uint32_t offset, int error) const {
  throw Failure{Failure::Kind::kDataFile,
                "DataFile error: " + std::string(operation) + " of \"" + ProgramPath +
                    "\" at offset " + std::to_string(offset) + " failed: error " +
                    std::to_string(error) + " (" + std::strerror(error) + ")"};
}

void DataFile::FailShort(uint32_t offset, uint32_t asked, uint32_t got) const {
  // The run time counts a short block read as a disk read error (100).
  throw Failure{Failure::Kind::kDataFile,
                "DataFile error: read of \"" + ProgramPath + "\" at offset " +
                    std::to_string(offset) +
                    " failed: error 100 (Disk read error: " + std::to_string(got) + " of " +
                    std::to_string(asked) + " bytes before the end of the file)"};
}

int DataFile::OpenAt(uint32_t offset) {
  int handle = -1;
  if (int error = dos_.Open(ProgramPath, &handle)) Fail("open", 0, error);
  if (int error = dos_.Seek(handle, offset)) {
    dos_.Close(handle);
    Fail("seek", offset, error);
  }
  return handle;
}

void DataFile::ReadInto(int handle, uint32_t offset, uint8_t* dst, uint32_t count) {
  uint32_t got = 0;
  int error = 0;
  try {
    error = dos_.Read(handle, dst, count, &got);
  } catch (...) {
    // The host closed between two reads.
    dos_.Close(handle);
    throw;
  }
  if (error) {
    dos_.Close(handle);
    Fail("read", offset, error);
  }
  if (got != count) {
    dos_.Close(handle);
    FailShort(offset, count, got);
  }
}

void DataFile::Close(int handle) {
  if (int error = dos_.Close(handle)) Fail("close", 0, error);
}

void DataFile::ReadBlock(uint32_t offset, uint8_t* dst, uint32_t count) {
  const int handle = OpenAt(offset);
  ReadInto(handle, offset, dst, count);
  Close(handle);
}

DataFile::Run::Run(DataFile& file, uint16_t first) : file_(file), offset_(RecordOffset(first)) {
  handle_ = file_.OpenAt(offset_);
}

DataFile::Run::~Run() {
  if (handle_ >= 0) file_.dos_.Close(handle_);
}

bool DataFile::Run::Next(TextRecord& record) {
  // The original saw the break key only at its next poll pass, so a long
  // run could not be broken off; we take it before each read of a run, as
  // DOS checks for it during its file calls.
  if (file_.keyboard_ && file_.keyboard_->TakeBreak()) {
    file_.dos_.Close(handle_);
    handle_ = -1;
    // As at a poll pass: what was typed stays out of the shell.
    while (file_.keyboard_->KeyAvailable()) file_.keyboard_->ReadKey();
    throw Failure{Failure::Kind::kBreak, {}};
  }
  TextRecord buffer;
  uint32_t got = 0;
  if (int error = file_.dos_.Read(handle_, buffer.data(), kRecordBytes, &got)) {
    file_.dos_.Close(handle_);
    handle_ = -1;
    file_.Fail("read", offset_, error);
  }
  // The original read on past the end of the file, each short read leaving
  // the last record in the buffer, with nothing to stop it; we end a run
  // that meets the end of the file there, as its end marker would.
  if (got < kRecordBytes) return false;
  offset_ += kRecordBytes;
  UnscrambleRecord(buffer.data());
  record = buffer;
  return true;
}

void DataFile::Run::Finish() {
  const int handle = handle_;
  handle_ = -1;
  file_.Close(handle);
}

}  // namespace foliant::issue
