// shell_plugin: the class Shell, which runs one command line through the
// system's command interpreter and keeps its standard output and a result
// code, and two exception classes that BASIC programs may name. Only Execute
// does work; the streaming members are registered so that programs written
// against the full class compile, and do nothing.
#include <cstring>

#include "host_services.h"
#include "plugin_main.h"
#include "shell_data.h"
#include "shell_engine.h"

static void RB_CDECL ShellConstructor(HostObject self);
static void RB_CDECL ShellDestructor(HostObject self);
static HostString RB_CDECL GetResult(HostObject self, int32_t parameter);
static void RB_CDECL SetModeIgnored(HostObject self, int32_t parameter, int32_t value);
static void RB_CDECL Execute(HostObject self, HostString command);
static HostString RB_CDECL ReadAll(HostObject self);
static void RB_CDECL WriteIgnored(HostObject self, HostString s);
static void RB_CDECL DoNothing(HostObject self);

constexpr int32_t kReadOnly = 2;

// The BASIC surface, in registration order.
static ClassRecord notRunningException = {
    kRecordVersion, "ShellNotRunningException", "RuntimeException", 0, 0, nullptr, nullptr, nullptr, 0,
    nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0};

static ClassRecord notAvailableException = {
    kRecordVersion, "ShellNotAvailableException", "RuntimeException", 0, 0, nullptr, nullptr, nullptr, 0,
    nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0};

static PropertyRecord shellProperties[] = {
    {0, "ErrorCode", "Integer", kReadOnly, RB_DIRECT_FIELD, nullptr, offsetof(ShellData, errorCode), 0, 0, 0},
    {0, "TimeOut", "Integer", 0, RB_DIRECT_FIELD, RB_DIRECT_FIELD, offsetof(ShellData, timeOut), 0, 0, 0},
    {0, "Result", "String", kReadOnly, RB_FUNCTION(GetResult), nullptr, 0, 0, 0, 0},
    {0, "PID", "Integer", kReadOnly, RB_DIRECT_FIELD, nullptr, offsetof(ShellData, pid), 0, 0, 0},
    {0, "Mode", "Integer", 0, RB_DIRECT_FIELD, RB_FUNCTION(SetModeIgnored), offsetof(ShellData, mode), 0, 0, 0},
    {0, "IsRunning", "Boolean", kReadOnly, RB_DIRECT_FIELD, nullptr, offsetof(ShellData, isRunning), 0, 0, 0},
};

static MethodRecord shellMethods[] = {
    {RB_FUNCTION(Execute), nullptr, "Execute(command as String)"},
    {RB_FUNCTION(ReadAll), nullptr, "ReadAll() as String"},
    {RB_FUNCTION(WriteIgnored), nullptr, "Write(s as String)"},
    {RB_FUNCTION(WriteIgnored), nullptr, "WriteLine(s as String)"},
    {RB_FUNCTION(DoNothing), nullptr, "Close"},
    {RB_FUNCTION(DoNothing), nullptr, "Poll"},
};

static EventRecord shellEvents[] = {
    {"DataAvailable()", 0},
    {"Completed()", 0},
};

static ClassRecord shellClass = {kRecordVersion,
                                 "Shell",
                                 nullptr,
                                 sizeof(ShellData),
                                 0,
                                 RB_FUNCTION(ShellConstructor),
                                 RB_FUNCTION(ShellDestructor),
                                 shellProperties,
                                 sizeof shellProperties / sizeof shellProperties[0],
                                 shellMethods,
                                 sizeof shellMethods / sizeof shellMethods[0],
                                 shellEvents,
                                 sizeof shellEvents / sizeof shellEvents[0],
                                 0,
                                 0,
                                 0,
                                 0,
                                 0};

void RegisterPluginContents() {
  host::PluginRegisterClass(&notRunningException);
  host::PluginRegisterClass(&notAvailableException);
  host::PluginRegisterClass(&shellClass);
}

static ShellData* DataOf(HostObject self) { return InstanceData<ShellData>(self, shellClass); }

// A new Shell waits 2000 ms and has no Result.
static void RB_CDECL ShellConstructor(HostObject self) {
  ShellData* data = DataOf(self);
  data->timeOut = 2000;
  data->result = nullptr;
}

// Gives back the reference that Result holds.
static void RB_CDECL ShellDestructor(HostObject self) {
  ShellData* data = DataOf(self);
  if (data->result != nullptr) host::REALUnlockString(data->result);
  data->result = nullptr;
}

// Result: a reference of the caller's own to the stored string, or nil (also
// from a host that cannot add that reference: handing out the object's own
// would let the host release it from under the object).
static HostString RB_CDECL GetResult(HostObject self, int32_t) {
  HostString result = DataOf(self)->result;
  if (result == nullptr || !host::OffersREALLockString()) return nullptr;
  host::REALLockString(result);
  return result;
}

// Mode can be assigned in BASIC, but it means nothing on Windows.
static void RB_CDECL SetModeIgnored(HostObject, int32_t, int32_t) {}

static HostString MessageString(const char* text) {
  return host::REALBuildString(text, static_cast<int32_t>(std::strlen(text)));
}

// Runs the command and waits for it (up to TimeOut ms). ErrorCode gets the
// result code; Result the captured output (code 0) or a failure message.
// A nil command runs as the empty text.
static void RB_CDECL Execute(HostObject self, HostString command) {
  ShellData* data = DataOf(self);
  if (data->result != nullptr) {
    host::REALUnlockString(data->result);
    data->result = nullptr;
  }
  const char* text = command != nullptr ? host::StringGetCString(command) : nullptr;
  if (text == nullptr) text = "";

  HostString output = nullptr;
  const int32_t code = shell::RunShellCommand(text, data->timeOut, &output);
  data->errorCode = code;
  if (code == shell::kShellOK) {
    data->result = output;
  } else if (code == shell::kShellTimedOut) {
    data->result = MessageString("Shell timed out");
  } else {
    data->result = MessageString("No shell available");
  }
}

// The streaming interface is not available on Windows: no output to read.
static HostString RB_CDECL ReadAll(HostObject) { return nullptr; }
static void RB_CDECL WriteIgnored(HostObject, HostString) {}
static void RB_CDECL DoNothing(HostObject) {}
