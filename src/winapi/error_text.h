#pragma once

#include <windows.h>

#include <string>

#include "base/error.h"

// The one place where a Windows error code becomes text for the user.
namespace kolibrant::win {

// The system's own message for the code, without its line break. A code the system has
// no message for is given as "Windows-fout 0x" and its eight hexadecimal digits.
std::string errorText(DWORD code);
Error error(DWORD code);
// The error that the last failed call of this thread left behind.
Error lastError();

}  // namespace kolibrant::win
