// shell_plugin's profile. Every command Execute is given is made an echo
// (nil and "" stay as they are), so that runs only print and end at once;
// shells with several time limits run them, one of them with a Result
// already held. Execute must leave one of its four codes, with its message.
#include <windows.h>

#include <memory>

#include "profiles.h"

namespace rbcheck::profiles {

namespace {

using rbhost::Value;

constexpr int kShellRuns = 2000;
constexpr size_t kLongestCommand = 7800;  // with " > " and the capture path, within 8191

std::string Read(rbhost::Host& host, const Value& self, const char* property, Value* out) {
  std::string error;
  host.TryGet(self.object(), property, out, &error);
  return error;
}

std::string CheckExecute(rbhost::Host& host, const Value& self, const std::vector<Value>& args, const Conditions& c) {
  Value code, result;
  Read(host, self, "ErrorCode", &code);
  Read(host, self, "Result", &result);
  const std::string text = host.Text(result.string());
  // Result reads nil from a host that cannot add the reference it hands out.
  const bool readable = !c.Lacks("REALBuildString") && !c.Lacks("REALLockString");
  switch (code.integer()) {
    case 0: break;
    case -2:
      if (readable && text != "Shell timed out") return "code -2 without its message";
      break;
    case -1:
    case -3:
      if (readable && text != "No shell available") return "a failure code without its message";
      break;
    default: return "ErrorCode " + std::to_string(code.integer()) + " is none of the four";
  }
  if (c.Lacks("REALBuildString") && !result.IsNil()) return "a Result although the host builds no strings";
  if (c.Lacks("REALLockString") && !result.IsNil()) return "Result handed out a reference it could not add";
  if (c.Normal() && code.integer() == 0 && TextOf(host, args[0]) == "echo normal text" && text != "normal text \r\n")
    return "the echo came back as \"" + text + "\"";
  return "";
}

}  // namespace

Profile ShellProfile(rbhost::Host& host, Fixtures&) {
  Profile s;
  // Capture files go to TMP, which the checker points at each check's own
  // scratch folder.
  // A shell that has run once (Result held), then shells with short, zero
  // and unlimited time limits.
  s.receivers = [&host](const Member& m) -> std::vector<Value> {
    std::vector<Value> out;
    if (!rbhost::SameName(m.OwnerName(), "Shell")) return out;
    Value ran = Value::AdoptObject(host.NewInstance("Shell"));
    std::string error;
    Value ignored;
    host.TryCall(ran.object(), "Execute", {Value::AdoptString(host.NewString("echo ready"))}, &ignored, &error);
    out.push_back(ran);
    for (int32_t timeOut : {500, 0, -1}) {
      Value shell = Value::AdoptObject(host.NewInstance("Shell"));
      host.Set(shell.object(), "TimeOut", Value::Integer(timeOut));
      out.push_back(shell);
    }
    return out;
  };
  s.adjust = [&host](const Member& m, std::vector<Value>& args) {
    if (!m.Is("Shell", "Execute") || args.empty() || !args[0].string()) return;
    const std::string text = host.Text(args[0].string());
    if (!text.empty()) args[0] = Value::AdoptString(host.NewString("echo " + text));
  };
  // Wine's cmd.exe crashes on a line beyond cmd's own limit of 8191
  // characters and then waits for a debugger, outliving the test; a longer
  // command is cut to a length the interpreter takes.
  s.prepare = [&host](const Member& m, const Value&, std::vector<Value>& args) {
    if (!m.Is("Shell", "Execute") || args.empty()) return;
    const std::string text = host.Text(args[0].string());
    if (text.size() > kLongestCommand) args[0] = Value::AdoptString(host.NewString(text.substr(0, kLongestCommand)));
  };
  s.check = [&host](const Member& m, const Value& self, const std::vector<Value>& args, const Value& result,
                    const Conditions& c) -> std::string {
    if (m.Is("Shell", "Execute")) return CheckExecute(host, self, args, c);
    if (m.Is("Shell", "ReadAll")) return result.IsNil() ? "" : "ReadAll read something";
    if (m.Is("Shell", "Result") && c.Lacks("REALLockString") && !result.IsNil())
      return "Result handed out a reference it could not add";
    if (m.kind == MemberKind::Setter && m.Is("Shell", "Mode")) {
      Value mode;
      Read(host, self, "Mode", &mode);
      if (mode.integer() != 0) return "Mode kept an assigned value";
    }
    return "";
  };
  s.repetitions = [](const Member& m) { return m.Is("Shell", "Execute") ? kShellRuns : -1; };
  return s;
}

}  // namespace rbcheck::profiles
