// Starting a folder item's file as a program, for ZPXLaunch and Launch.
#pragma once

#include <cstdint>

namespace mac_file {

// Starts the program at `path`, hidden, with no arguments. The path goes to
// WinExec in quotation marks: unquoted, "C:\Program Files\My App\x.exe"
// would start C:\Program.exe if there were one. Answers what WinExec
// answers: above 31 when started, else its error value (0 when out of memory).
int32_t StartProgram(const char* path);

}  // namespace mac_file
