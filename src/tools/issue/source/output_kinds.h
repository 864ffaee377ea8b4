// The kinds of the issue tool's outputs, for the output rule
// (host_files/output_rule.h): what an existing file must be for an output to
// replace it.
#pragma once
#include "host_files/output_rule.h"

namespace foliant::issue_tool {

// A DataFile: exactly the DataFile's size, whoever wrote it.
extern const host_files::OutputKind kDataFileOutput;
// A tune: a module with a signature at 1080 (the MOD family) or an XM.
extern const host_files::OutputKind kTuneOutput;
// A source's text file: text, no NUL byte and no PNG or DataFile.
extern const host_files::OutputKind kTextOutput;
// A GIMP palette ("GIMP Palette" first) and an Adobe colour table (768 or
// 772 bytes).
extern const host_files::OutputKind kGimpPaletteOutput;
extern const host_files::OutputKind kAdobePaletteOutput;

}  // namespace foliant::issue_tool
