// WindowsMCIZPX: sends one MCI command string (no notification window, so MCI
// never calls back) and keeps the return text, the error code and its message.
#include <windows.h>
#include <mmsystem.h>

#include "host_services.h"
#include "host_strings.h"
#include "plugin_main.h"
#include "winreg_records.h"

namespace {

// Instance data; every field is also a property read directly.
struct MciCommand {
  HostString command;      // read-write
  HostString errorString;  // read-only, nil when the code has no message
  int32_t errorCode;       // written through ErrorcodeSetter
  HostString result;       // read-only, nil when the command returned no text
};
#if RB_ABI_I686
static_assert(sizeof(MciCommand) == 16);
#endif

}  // namespace

static void RB_CDECL Run(HostObject self);
static void RB_CDECL ErrorcodeSetter(HostObject self, int32_t parameter, int32_t code);

// The BASIC surface, in registration order.
static PropertyRecord mciProperties[] = {
    {0, "Command", "String", 0, RB_DIRECT_FIELD, RB_DIRECT_FIELD, offsetof(MciCommand, command), 0, 0, 0},
    {0, "Errorstring", "String", 0, RB_DIRECT_FIELD, nullptr, offsetof(MciCommand, errorString), 0, 0, 0},
    {0, "Errorcode", "integer", 0, RB_DIRECT_FIELD, RB_FUNCTION(ErrorcodeSetter), offsetof(MciCommand, errorCode), 0, 0,
     0},
    {0, "Result", "String", 0, RB_DIRECT_FIELD, nullptr, offsetof(MciCommand, result), 0, 0, 0},
};

static MethodRecord mciMethods[] = {
    {RB_FUNCTION(Run), nullptr, "Run"},
};

ClassRecord mciClass = {
    kRecordVersion, "WindowsMCIZPX", nullptr, sizeof(MciCommand), 0, nullptr, nullptr,
    mciProperties, sizeof mciProperties / sizeof mciProperties[0],
    mciMethods, sizeof mciMethods / sizeof mciMethods[0], nullptr, 0, 0, 0, 0, 0, 0};

namespace {

constexpr UINT kTextSize = 1024;

// Gives back the reference a field holds and leaves it nil; the fields are
// read by the host directly, so every replacement must release the old one.
void ClearString(HostString* field) {
  if (HostString old = *field) {
    *field = nullptr;
    host::REALUnlockString(old);
  }
}

// Errorstring becomes the system's message for `code`, or nil without one.
void LookUpErrorString(MciCommand* data, MCIERROR code) {
  ClearString(&data->errorString);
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
static void RB_CDECL Run(HostObject self) {
  MciCommand* data = InstanceData<MciCommand>(self, mciClass);
  data->errorCode = 0;
  ClearString(&data->result);
  ClearString(&data->errorString);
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
static void RB_CDECL ErrorcodeSetter(HostObject self, int32_t, int32_t code) {
  MciCommand* data = InstanceData<MciCommand>(self, mciClass);
  data->errorCode = code;
  LookUpErrorString(data, static_cast<MCIERROR>(code));
}
