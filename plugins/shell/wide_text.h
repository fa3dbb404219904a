// UTF-16 text of a size known only at run time, for the wide-character calls.
#pragma once

#include <windows.h>

#include "win32_owners.h"

namespace shell {

using WideText = frame::ScratchBuffer<wchar_t>;

}  // namespace shell
