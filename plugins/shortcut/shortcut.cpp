// shortcut_plugin: one global method that writes a Windows shortcut file
// through the shell's link object. COM belongs to the host, which initialises
// it on its thread; the plug-in never does.
#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include "host_strings.h"
#include "plugin_main.h"
#include "records.h"
#include "win32_owners.h"

namespace shortcut {

static int32_t RB_CDECL CreateLinkFile(HostString fromPath, HostString toPath);

// The BASIC surface, in registration order.
static MethodRecord globalMethods[] = {
    RB_METHOD(CreateLinkFile, "CreateLinkFile( fromPath as string, toPath as string) as Integer"),
};

constexpr int32_t kLinkSaved = 0;
constexpr int32_t kLinkNotSaved = -17030;
constexpr int32_t kNoLinkObject = -17031;

// Writes a shortcut at `toPath` (used as given: no extension added, no
// folder made) whose target is `fromPath`. 0 when saved; -17031 when the link
// object cannot be made (COM not initialised on this thread, for one);
// -17030 when it cannot be saved, when it offers no persist-file interface,
// or when `toPath` does not fit a MAX_PATH wide buffer (then Save is never
// handed a truncated or undefined name).
static int32_t RB_CDECL CreateLinkFile(HostString fromPath, HostString toPath) {
  const char* target = frame::StringText(fromPath);
  const char* linkFile = frame::StringText(toPath);

  frame::ComPtr<IShellLinkA> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.put_void())))
    return kNoLinkObject;
  // A target the link refuses shows in what Save answers.
  link->SetPath(target);

  frame::ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.put_void()))) return kLinkNotSaved;

  WCHAR wideName[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, linkFile, -1, wideName, MAX_PATH) == 0) return kLinkNotSaved;

  // Remember TRUE: the link takes the file as its own.
  return FAILED(file->Save(wideName, TRUE)) ? kLinkNotSaved : kLinkSaved;
}

}  // namespace shortcut

void RegisterPluginContents() {
  using namespace shortcut;
  for (auto& m : globalMethods) host::PluginRegisterMethod(&m);
}
