// shell_plugin: the class Shell, which runs one command line through the
// system's command interpreter and keeps its standard output and a result
// code, and two exception classes that BASIC programs may name. Only Execute
// does work; the streaming members are registered so that programs written
// against the full class compile, and do nothing.
#include <cstring>

#include "host_refs.h"
#include "host_services.h"
#include "plugin_main.h"
#include "records.h"
#include "shell_data.h"
#include "shell_engine.h"

namespace shell {

static void RB_CDECL ShellConstructor(HostObject self);
static void RB_CDECL ShellDestructor(HostObject self);
static HostString RB_CDECL GetResult(HostObject self, int32_t parameter);
static void RB_CDECL SetModeIgnored(HostObject self, int32_t parameter, int32_t value);
static void RB_CDECL Execute(HostObject self, HostString command);
static HostString RB_CDECL ReadAll(HostObject self);
static void RB_CDECL WriteIgnored(HostObject self, HostString s);
static void RB_CDECL DoNothing(HostObject self);

using frame::kReadOnlyPropertyFlag;

// The BASIC surface, in registration order.
static ClassRecord notRunningException =
    RB_CLASS("ShellNotRunningException", "RuntimeException", 0, nullptr, nullptr, nullptr, nullptr, nullptr);

static ClassRecord notAvailableException =
    RB_CLASS("ShellNotAvailableException", "RuntimeException", 0, nullptr, nullptr, nullptr, nullptr, nullptr);

static PropertyRecord shellProperties[] = {
    RB_READONLY_FIELD("ErrorCode", "Integer", ShellData, errorCode, kReadOnlyPropertyFlag),
    RB_FIELD("TimeOut", "Integer", ShellData, timeOut),
    RB_ACCESSOR("Result", "String", GetResult, nullptr, kReadOnlyPropertyFlag),
    RB_READONLY_FIELD("PID", "Integer", ShellData, pid, kReadOnlyPropertyFlag),
    RB_FIELD_WITH_SETTER("Mode", "Integer", ShellData, mode, SetModeIgnored),
    RB_READONLY_FIELD("IsRunning", "Boolean", ShellData, isRunning, kReadOnlyPropertyFlag),
};

static MethodRecord shellMethods[] = {
    RB_METHOD(Execute, "Execute(command as String)"),
    RB_METHOD(ReadAll, "ReadAll() as String"),
    RB_METHOD(WriteIgnored, "Write(s as String)"),
    RB_METHOD(WriteIgnored, "WriteLine(s as String)"),
    RB_METHOD(DoNothing, "Close"),
    RB_METHOD(DoNothing, "Poll"),
};

static EventRecord shellEvents[] = {
    RB_EVENT("DataAvailable()"),
    RB_EVENT("Completed()"),
};

static ClassRecord shellClass = RB_CLASS("Shell", nullptr, sizeof(ShellData), ShellConstructor, ShellDestructor,
                                         shellProperties, shellMethods, shellEvents);

static ShellData* DataOf(HostObject self) { return InstanceData<ShellData>(self, shellClass); }

// A new Shell waits 2000 ms and has no Result.
static void RB_CDECL ShellConstructor(HostObject self) {
  ShellData* data = DataOf(self);
  data->timeOut = 2000;
  data->result = nullptr;
}

// Gives back the reference that Result holds.
static void RB_CDECL ShellDestructor(HostObject self) {
  frame::ClearField(&DataOf(self)->result);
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
  frame::ClearField(&data->result);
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

}  // namespace shell

void RegisterPluginContents() {
  using namespace shell;
  host::PluginRegisterClass(&notRunningException);
  host::PluginRegisterClass(&notAvailableException);
  host::PluginRegisterClass(&shellClass);
}
