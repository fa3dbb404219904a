#include "capture_file.h"

#include "host_services.h"
#include "host_strings.h"
#include "text_builders.h"
#include "wide_text.h"

namespace shell {
namespace {

constexpr char kFirstName[] = "$$RBExec.tmp";
constexpr char kFallbackPrefix[] = "$$RBExec-";
constexpr int kFallbackNames = 10;

// CREATE_NEW, so that the file's existence claims the name until the run
// deletes it: cmd.exe reopens it by name after our handle is closed.
HANDLE CreateNew(bool nt, const char* path) {
  if (nt) {
    WideText wide = ToWideText(path);
    if (!wide) return INVALID_HANDLE_VALUE;
    // Not hidden: cmd.exe's "> file" cannot replace a hidden file.
    return CreateFileW(wide.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_NEW,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN, nullptr);
}

}  // namespace

frame::UniqueFile CreateCaptureFile(bool nt, char (&path)[kCapturePathSize]) {
  path[0] = '\0';
  char folder[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) return frame::UniqueFile();

  frame::AppendText(frame::AppendText(path, folder), kFirstName);
  frame::UniqueFile file(CreateNew(nt, path));
  // Fallback names hold the process id, so runs in other processes never
  // choose them; the count skips any left behind by an earlier process.
  for (int n = 1; !file && n <= kFallbackNames; ++n) {
    char* end = frame::AppendText(frame::AppendText(path, folder), kFallbackPrefix);
    end = frame::AppendDecimal(end, static_cast<int32_t>(GetCurrentProcessId()));
    end = frame::AppendText(end, "-");
    end = frame::AppendDecimal(end, n);
    frame::AppendText(end, ".tmp");
    file.reset(CreateNew(nt, path));
  }
  return file;
}

int32_t ReadCaptureFile(bool nt, const char* path, HostString* output) {
  constexpr int32_t kUnreadable = -3;
  frame::UniqueFile file;
  if (nt) {
    WideText wide = ToWideText(path);
    if (!wide) return kUnreadable;
    file.reset(CreateFileW(wide.get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  } else {
    file.reset(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  if (!file) return kUnreadable;

  DWORD high = 0;
  const DWORD size = GetFileSize(file.get(), &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return kUnreadable;
  // A host string's length is a signed word.
  if (high != 0 || size > 0x7FFFFFFEu) return kUnreadable;

  if (size == 0) {
    *output = host::REALBuildString("", 0);
    return 0;
  }
  // Mapped rather than read into a buffer of our own: the bytes are copied
  // once, into the host string.
  frame::UniqueHandle mapping(CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return kUnreadable;
  frame::UniqueMappedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, size));
  if (!view) return kUnreadable;
  *output = host::REALBuildString(static_cast<const char*>(view.get()), static_cast<int32_t>(size));
  return 0;
}

void DeleteCaptureFile(bool nt, const char* path) {
  if (path[0] == '\0') return;
  if (nt) {
    if (WideText wide = ToWideText(path)) DeleteFileW(wide.get());
  } else {
    DeleteFileA(path);
  }
}

}  // namespace shell
