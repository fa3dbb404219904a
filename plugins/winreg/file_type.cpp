// RegistryFileTypeZPX: registers a document type under HKEY_CLASSES_ROOT (the
// extension's key names the type; the type's key holds its description, its
// icon and its open command) and removes the two main keys again.
#include <windows.h>

#include <cstring>

#include "host_services.h"
#include "host_strings.h"
#include "plugin_main.h"
#include "win32_owners.h"
#include "winreg_records.h"

namespace {

// Instance data; every field is a read-write property the host reaches
// directly.
struct FileType {
  HostString extension;  // key name as given, leading dot included
  HostString description;
  HostString fileType;
  HostObject iconFile;
  int32_t iconID;
  HostObject appFile;
  HostString openDescription;  // the open verb's name under the type's shell key
};
#if RB_ABI_I686
static_assert(sizeof(FileType) == 28);
#endif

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

}  // namespace

static int32_t RB_CDECL Create(HostObject self);
static int32_t RB_CDECL Remove(HostObject self);

#define FILE_TYPE_FIELD(name, type, member) \
  {0, name, type, 0, RB_DIRECT_FIELD, RB_DIRECT_FIELD, offsetof(FileType, member), 0, 0, 0}

// The BASIC surface, in registration order.
static PropertyRecord fileTypeProperties[] = {
    FILE_TYPE_FIELD("Extension", "String", extension),
    FILE_TYPE_FIELD("Description", "String", description),
    FILE_TYPE_FIELD("FileType", "String", fileType),
    FILE_TYPE_FIELD("IconFile", "Folderitem", iconFile),
    FILE_TYPE_FIELD("IconID", "Integer", iconID),
    FILE_TYPE_FIELD("AppFile", "Folderitem", appFile),
    FILE_TYPE_FIELD("OpenDescription", "String", openDescription),
};
#undef FILE_TYPE_FIELD

static MethodRecord fileTypeMethods[] = {
    {RB_FUNCTION(Create), nullptr, "Create as integer"},
    {RB_FUNCTION(Remove), nullptr, "Remove as integer"},
};

ClassRecord registryFileTypeClass = {
    kRecordVersion, "RegistryFileTypeZPX", nullptr, sizeof(FileType), 0, nullptr, nullptr,
    fileTypeProperties, sizeof fileTypeProperties / sizeof fileTypeProperties[0],
    fileTypeMethods, sizeof fileTypeMethods / sizeof fileTypeMethods[0], nullptr, 0, 0, 0, 0, 0, 0};

namespace {

// A nil or empty string counts as unset: an empty key name would address the
// classes root itself (its own default value, or a delete of the root), and
// BASIC code rarely tells "" from nil.
bool IsSet(HostString s) { return frame::StringLength(s) > 0; }

// The path of a folder item, held for the duration of one step.
class FolderItemPath {
 public:
  explicit FolderItemPath(HostObject item) : path_(item ? host::REALpathFromFolderItem(item) : nullptr) {}
  FolderItemPath(const FolderItemPath&) = delete;
  FolderItemPath& operator=(const FolderItemPath&) = delete;
  ~FolderItemPath() {
    if (path_ != nullptr) host::REALUnlockString(path_);
  }
  bool IsSet() const { return frame::StringLength(path_) > 0; }
  const char* Text() const { return frame::StringText(path_); }
  int32_t Length() const { return frame::StringLength(path_); }

 private:
  HostString path_;
};

// A zero-filled working buffer of `size` bytes, or null.
char* AllocateText(frame::UniqueGlobal* owner, size_t size) {
  owner->reset(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size));
  return static_cast<char*>(owner->get());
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
bool WriteIcon(const FileType& data, const FolderItemPath& path) {
  frame::UniqueGlobal iconOwner, keyOwner;
  char* icon = AllocateText(&iconOwner, static_cast<size_t>(path.Length()) + 20);
  char* key = AllocateText(&keyOwner, static_cast<size_t>(frame::StringLength(data.fileType)) + 20);
  if (icon == nullptr || key == nullptr) return false;
  char* end = frame::AppendText(icon, path.Text());
  end = frame::AppendText(end, ",");
  end = frame::AppendDecimal(end, data.iconID);
  frame::AppendText(AppendBytes(key, data.fileType), "\\DefaultIcon");
  return WriteClassesRootValue(key, icon, static_cast<int32_t>(end - icon));
}

// "<type>\shell\<verb>\Command" = "\"<application path>\" \"%1\"". Both are
// quoted, as Windows registers them: unquoted, an application under a folder
// with a blank may start another program, and a document whose name has a
// blank arrives as several arguments.
bool WriteOpenCommand(const FileType& data, const FolderItemPath& path) {
  frame::UniqueGlobal keyOwner, commandOwner;
  char* key = AllocateText(&keyOwner, static_cast<size_t>(frame::StringLength(data.openDescription)) +
                                          static_cast<size_t>(frame::StringLength(data.fileType)) + 30);
  char* command = AllocateText(&commandOwner, static_cast<size_t>(path.Length()) + 8);
  if (key == nullptr || command == nullptr) return false;
  char* keyEnd = frame::AppendText(AppendBytes(key, data.fileType), "\\shell\\");
  frame::AppendText(AppendBytes(keyEnd, data.openDescription), "\\Command");
  char* end = frame::AppendText(command, "\"");
  end = frame::AppendText(end, path.Text());
  end = frame::AppendText(end, "\" \"%1\"");
  return WriteClassesRootValue(key, command, static_cast<int32_t>(end - command));
}

}  // namespace

// Writes the extension entry, then the description, icon and open command
// that are set. 0 when all that ran succeeded, 5 when Extension or FileType
// is unset (nothing written), otherwise the code of the last step that
// failed; a failed step does not stop the later ones and nothing is undone.
static int32_t RB_CDECL Create(HostObject self) {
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
    FolderItemPath path(data.iconFile);
    if (path.IsSet() && !WriteIcon(data, path)) status = kIconNotWritten;
  }
  if (IsSet(data.openDescription) && data.appFile != nullptr) {
    FolderItemPath path(data.appFile);
    if (path.IsSet() && !WriteOpenCommand(data, path)) status = kOpenCommandNotWritten;
  }
  return status;
}

// Deletes the extension key and the type key themselves, both always
// attempted: 0, 5 when Extension or FileType is unset, 6 when the extension
// key was not deleted, 7 when the type key was not (a type key with subkeys
// stays where the system refuses to delete it).
static int32_t RB_CDECL Remove(HostObject self) {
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
