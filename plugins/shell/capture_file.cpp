#include "capture_file.h"

#include <new>

#include "host_services.h"
#include "host_strings.h"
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

  std::unique_ptr<char[]> bytes(new (std::nothrow) char[size + 1]);
  if (!bytes) return kUnreadable;
  DWORD total = 0;
  while (total < size) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), bytes.get() + total, size - total, &got, nullptr)) return kUnreadable;
    if (got == 0) break;  // the file became shorter: what is there is the output
    total += got;
  }
  bytes[total] = '\0';
  *output = host::REALBuildString(bytes.get(), static_cast<int32_t>(total));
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
