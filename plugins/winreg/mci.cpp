// WindowsMCIZPX: sends one MCI command string (no notification window, so MCI
// never calls back) and keeps the return text, the error code and its message.
#include <windows.h>
#include <mmsystem.h>

#include "host_services.h"
#include "host_refs.h"
#include "host_strings.h"
#include "mci.h"
#include "plugin_main.h"
#include "winreg_records.h"

namespace winreg {

namespace {

constexpr UINT kTextSize = 1024;

// Errorstring becomes the system's message for `code`, or nil without one.
void LookUpErrorString(MciCommand* data, MCIERROR code) {
  frame::ClearField(&data->errorString);
  char text[kTextSize];
  text[0] = '\0';
  if (mciGetErrorStringA(code, text, kTextSize)) {
    text[kTextSize - 1] = '\0';
    data->errorString = frame::StringFromText(text, frame::kEncodingDefault);
  }
}

}  // namespace

// Sends Command: Errorcode gets MCI's answer, Result the return text (nil
// when empty) and Errorstring the message for the code, 0 included. A nil
// Command sends nothing and leaves all three cleared.
void RB_CDECL Run(HostObject self) {
  MciCommand* data = InstanceData<MciCommand>(self, mciClass);
  data->errorCode = 0;
  // The host reads the fields directly: each replacement releases the old one.
  frame::ClearField(&data->result);
  frame::ClearField(&data->errorString);
  if (data->command == nullptr) return;

  char text[kTextSize];
  text[0] = '\0';
  const MCIERROR code = mciSendStringA(frame::StringText(data->command), text, kTextSize, nullptr);
  text[kTextSize - 1] = '\0';
  data->errorCode = static_cast<int32_t>(code);
  data->result = frame::StringFromText(text, frame::kEncodingDefault);
  LookUpErrorString(data, code);
}

// Assigning Errorcode looks its message up without sending anything; Result
// stays as it was.
void RB_CDECL ErrorcodeSetter(HostObject self, int32_t, int32_t code) {
  MciCommand* data = InstanceData<MciCommand>(self, mciClass);
  data->errorCode = code;
  LookUpErrorString(data, static_cast<MCIERROR>(code));
}

}  // namespace winreg
