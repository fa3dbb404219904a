#include "capture_file.h"

#include "host_services.h"
#include "host_strings.h"
#include "text_builders.h"

namespace shell {
namespace {

constexpr char kFirstName[] = "$$RBExec.tmp";
constexpr char kFallbackPrefix[] = "$$RBExec-";
constexpr int kFallbackNames = 10;

// The UTF-16 name in the ANSI code page; false when it cannot be made.
bool ToWide(const char* text, wchar_t (&wide)[kCapturePathSize]) {
  return MultiByteToWideChar(CP_ACP, 0, text, -1, wide, static_cast<int>(kCapturePathSize)) != 0;
}

// CREATE_NEW, so that the file's existence claims the name until the run
// deletes it: cmd.exe reopens it by name after our handle is closed.
HANDLE CreateNew(bool nt, CapturePath* path) {
  if (nt) {
    if (!ToWide(path->ansi, path->wide)) return INVALID_HANDLE_VALUE;
    // Not hidden: cmd.exe's "> file" cannot replace a hidden file.
    return CreateFileW(path->wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  return CreateFileA(path->ansi, GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_NEW,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN, nullptr);
}

// Small captures: a read into a buffer saves the mapping's six server
// requests, and the buffer is at most kMappedCaptureSize.
bool ReadIntoBuffer(HANDLE file, DWORD size, HostString* output) {
  frame::ScratchBuffer<char> buffer(size);
  if (!buffer) return false;
  DWORD total = 0;
  while (total < size) {
    DWORD got = 0;
    if (!ReadFile(file, buffer.get() + total, size - total, &got, nullptr)) return false;
    if (got == 0) break;  // shorter than it was a moment ago: what is there
    total += got;
  }
  *output = host::REALBuildString(buffer.get(), static_cast<int32_t>(total));
  return true;
}

// Large captures are mapped rather than read, so that the bytes are copied
// once, into the host string, and no second private copy is held.
bool ReadMapped(HANDLE file, DWORD size, HostString* output) {
  frame::UniqueHandle mapping(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return false;
  frame::UniqueMappedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, size));
  if (!view) return false;
  *output = host::REALBuildString(static_cast<const char*>(view.get()), static_cast<int32_t>(size));
  return true;
}

}  // namespace

frame::UniqueFile CreateCaptureFile(bool nt, CapturePath* path) {
  path->ansi[0] = '\0';
  path->wide[0] = L'\0';
  char folder[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) return frame::UniqueFile();

  frame::AppendText(frame::AppendText(path->ansi, folder), kFirstName);
  frame::UniqueFile file(CreateNew(nt, path));
  // Fallback names hold the process id, so runs in other processes never
  // choose them; the count skips any left behind by an earlier process.
  for (int n = 1; !file && n <= kFallbackNames; ++n) {
    char* end = frame::AppendText(frame::AppendText(path->ansi, folder), kFallbackPrefix);
    end = frame::AppendDecimal(end, static_cast<int32_t>(GetCurrentProcessId()));
    end = frame::AppendText(end, "-");
    end = frame::AppendDecimal(end, n);
    frame::AppendText(end, ".tmp");
    file.reset(CreateNew(nt, path));
  }
  return file;
}

int32_t ReadCaptureFile(bool nt, const CapturePath& path, HostString* output) {
  constexpr int32_t kUnreadable = -3;
  frame::UniqueFile file(nt ? CreateFileW(path.wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                            : CreateFileA(path.ansi, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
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
  const bool read = size <= kMappedCaptureSize ? ReadIntoBuffer(file.get(), size, output)
                                               : ReadMapped(file.get(), size, output);
  return read ? 0 : kUnreadable;
}

void DeleteCaptureFile(bool nt, const CapturePath& path) {
  if (path.ansi[0] == '\0') return;
  if (nt) {
    if (path.wide[0] != L'\0') DeleteFileW(path.wide);
  } else {
    DeleteFileA(path.ansi);
  }
}

}  // namespace shell
