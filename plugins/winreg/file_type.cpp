// RegistryFileTypeZPX: registers a document type under HKEY_CLASSES_ROOT (the
// extension's key names the type; the type's key holds its description, its
// icon and its open command) and removes the two main keys again.
#include <windows.h>

#include <cstring>

#include "file_type.h"
#include "host_services.h"
#include "host_refs.h"
#include "host_strings.h"
#include "plugin_main.h"
#include "text_builders.h"
#include "win32_owners.h"
#include "winreg_records.h"

namespace winreg {

namespace {

// What Create and Remove answer.
enum Status : int32_t {
  kDone = 0,
  kExtensionNotWritten = 1,
  kDescriptionNotWritten = 2,
  kIconNotWritten = 3,
  kOpenCommandNotWritten = 4,
  kNothingToDo = 5,
  kExtensionNotDeleted = 6,
  kFileTypeNotDeleted = 7,
};


// A nil or empty string counts as unset: an empty key name would address the
// classes root itself (its own default value, or a delete of the root), and
// BASIC code rarely tells "" from nil.
bool IsSet(HostString s) { return frame::StringLength(s) > 0; }

// The path of a folder item, held for the duration of one step.
frame::HostStringRef PathOf(HostObject item) {
  return frame::HostStringRef(item != nullptr ? host::REALpathFromFolderItem(item) : nullptr);
}

// Copies `length` bytes of a host string's content; returns the end.
char* AppendBytes(char* dst, HostString s) {
  const int32_t length = frame::StringLength(s);
  std::memcpy(dst, frame::StringText(s), static_cast<size_t>(length));
  dst[length] = '\0';
  return dst + length;
}

// Writes `text` (`length` bytes before its NUL) as the default REG_SZ value of
// `subkey` under the classes root, creating the key as needed. The stored
// size counts the terminating NUL, as REG_SZ data requires; readers that
// trust that contract would otherwise run past the value.
bool WriteClassesRootValue(const char* subkey, const char* text, int32_t length) {
  frame::UniqueHKey key;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, subkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  return RegSetValueExA(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(length) + 1) == ERROR_SUCCESS;
}

// "<type>\DefaultIcon" = "<icon path>,<IconID>".
bool WriteIcon(const FileType& data, HostString path) {
  frame::ScratchBuffer<char> iconText(static_cast<size_t>(frame::StringLength(path)) + 20);
  frame::ScratchBuffer<char> keyText(static_cast<size_t>(frame::StringLength(data.fileType)) + 20);
  if (!iconText || !keyText) return false;
  char* icon = iconText.get();
  char* key = keyText.get();
  char* end = frame::AppendText(icon, frame::StringText(path));
  end = frame::AppendText(end, ",");
  end = frame::AppendDecimal(end, data.iconID);
  frame::AppendText(AppendBytes(key, data.fileType), "\\DefaultIcon");
  return WriteClassesRootValue(key, icon, static_cast<int32_t>(end - icon));
}

// "<type>\shell\<verb>\Command" = "\"<application path>\" \"%1\"". Both are
// quoted, as Windows registers them: unquoted, an application under a folder
// with a blank may start another program, and a document whose name has a
// blank arrives as several arguments.
bool WriteOpenCommand(const FileType& data, HostString path) {
  frame::ScratchBuffer<char> keyText(static_cast<size_t>(frame::StringLength(data.openDescription)) +
                                     static_cast<size_t>(frame::StringLength(data.fileType)) + 30);
  frame::ScratchBuffer<char> commandText(static_cast<size_t>(frame::StringLength(path)) + 8);
  if (!keyText || !commandText) return false;
  char* key = keyText.get();
  char* command = commandText.get();
  char* keyEnd = frame::AppendText(AppendBytes(key, data.fileType), "\\shell\\");
  frame::AppendText(AppendBytes(keyEnd, data.openDescription), "\\Command");
  char* end = frame::AppendText(command, "\"");
  end = frame::AppendText(end, frame::StringText(path));
  end = frame::AppendText(end, "\" \"%1\"");
  return WriteClassesRootValue(key, command, static_cast<int32_t>(end - command));
}

}  // namespace

// Writes the extension entry, then the description, icon and open command
// that are set. 0 when all that ran succeeded, 5 when Extension or FileType
// is unset (nothing written), otherwise the code of the last step that
// failed; a failed step does not stop the later ones and nothing is undone.
int32_t RB_CDECL CreateFileType(HostObject self) {
  const FileType& data = *InstanceData<FileType>(self, registryFileTypeClass);
  if (!IsSet(data.extension) || !IsSet(data.fileType)) return kNothingToDo;
  int32_t status = kDone;

  if (!WriteClassesRootValue(frame::StringText(data.extension), frame::StringText(data.fileType),
                             frame::StringLength(data.fileType))) {
    status = kExtensionNotWritten;
  }
  if (IsSet(data.description) &&
      !WriteClassesRootValue(frame::StringText(data.fileType), frame::StringText(data.description),
                             frame::StringLength(data.description))) {
    status = kDescriptionNotWritten;
  }
  if (data.iconFile != nullptr) {
    frame::HostStringRef path = PathOf(data.iconFile);
    if (IsSet(path.get()) && !WriteIcon(data, path.get())) status = kIconNotWritten;
  }
  if (IsSet(data.openDescription) && data.appFile != nullptr) {
    frame::HostStringRef path = PathOf(data.appFile);
    if (IsSet(path.get()) && !WriteOpenCommand(data, path.get())) status = kOpenCommandNotWritten;
  }
  return status;
}

// Deletes the extension key and the type key themselves, both always
// attempted: 0, 5 when Extension or FileType is unset, 6 when the extension
// key was not deleted, 7 when the type key was not (a type key with subkeys
// stays where the system refuses to delete it).
int32_t RB_CDECL RemoveFileType(HostObject self) {
  const FileType& data = *InstanceData<FileType>(self, registryFileTypeClass);
  if (!IsSet(data.extension) || !IsSet(data.fileType)) return kNothingToDo;
  int32_t status = kDone;
  if (RegDeleteKeyA(HKEY_CLASSES_ROOT, frame::StringText(data.extension)) != ERROR_SUCCESS) {
    status = kExtensionNotDeleted;
  }
  if (RegDeleteKeyA(HKEY_CLASSES_ROOT, frame::StringText(data.fileType)) != ERROR_SUCCESS) {
    status = kFileTypeNotDeleted;
  }
  return status;
}

}  // namespace winreg
