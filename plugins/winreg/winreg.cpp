// winreg_plugin: registry keys and values, the registry module, file type
// registration, MCI commands, the window extension and memory statistics.
//
// This file is the plug-in's BASIC surface: every record it registers, in
// registration order. The functions they name live in one file per class.
#include "file_type.h"
#include "host_services.h"
#include "mci.h"
#include "plugin_main.h"
#include "records.h"
#include "registry_key.h"
#include "registry_module.h"
#include "registry_value.h"
#include "vm_statistics.h"
#include "window_extension.h"
#include "winreg_records.h"

namespace winreg {

// 1. Extension "window".
static MethodRecord windowMethods[] = {
    RB_ASSIGNABLE_METHOD(GetHasMaximizeBox, SetHasMaximizeBox, "HasMaximizeBox as Boolean"),
    RB_ASSIGNABLE_METHOD(GetHasMinimizeBox, SetHasMinimizeBox, "HasMinimizeBox as Boolean"),
    RB_ASSIGNABLE_METHOD(GetHasBorder, SetHasBorder, "HasBorder as Boolean"),
    RB_ASSIGNABLE_METHOD(GetIsIconic, SetIsIconic, "IsIconic as Boolean"),
    RB_ASSIGNABLE_METHOD(GetIsZoomed, SetIsZoomed, "IsZoomed as Boolean"),
    RB_ASSIGNABLE_METHOD(GetWinMenuHandle, SetWinMenuHandle, "WinMenuHandle as integer"),
};
// Registered through PluginRegisterClassExtension instead of as a class, so its six entries join
// the host's own window class. Each accessor receives the window object itself, and each
// RB_ASSIGNABLE_METHOD puts a getter and a setter under one BASIC name, such as HasBorder.
static ClassRecord windowExtension = RB_EXTENSION("window", windowMethods);

// 2. WindowsVMStatisticsZPX.
static PropertyRecord vmStatisticsProperties[] = {
    RB_READONLY_FIELD("Pagesize", "Integer", VMStatistics, pageSize),
    RB_READONLY_FIELD("MemoryLoad", "Integer", VMStatistics, memoryLoad),
    RB_READONLY_FIELD("TotalPhysicalMemory", "Integer", VMStatistics, totalPhysical),
    RB_READONLY_FIELD("AvailablePhysicalMemory", "Integer", VMStatistics, availablePhysical),
    RB_READONLY_FIELD("TotalPageFileMemory", "Integer", VMStatistics, totalPageFile),
    RB_READONLY_FIELD("AvailablePageFileMemory", "Integer", VMStatistics, availablePageFile),
    RB_READONLY_FIELD("TotalVirtualMemory", "Integer", VMStatistics, totalVirtual),
    RB_READONLY_FIELD("AvailableVirtualMemory", "Integer", VMStatistics, availableVirtual),
};
// Not static, because vm_statistics.cpp reaches it through winreg_records.h for the class name and
// the instance data. The 32-byte instance holds eight int32_t fields, each exposed read-only at
// its offset. There is no constructor, destructor or method; GetWindowsVMStatisticsZPX fills the
// fields right after making the instance.
ClassRecord vmStatisticsClass = RB_CLASS("WindowsVMStatisticsZPX", nullptr, sizeof(VMStatistics), nullptr, nullptr,
                                         vmStatisticsProperties, nullptr, nullptr);

// 3. RegistryZPX.
static MethodRecord moduleMethods[] = {
    RB_METHOD(ClassesRoot, "ClassesRoot as RegistryKeyZPX"),
    RB_METHOD(CurrentConfig, "CurrentConfig as RegistryKeyZPX"),
    RB_METHOD(CurrentUser, "CurrentUser as RegistryKeyZPX"),
    RB_METHOD(LocalMachine, "LocalMachine as RegistryKeyZPX"),
    RB_METHOD(Users, "Users as RegistryKeyZPX"),
    RB_METHOD(Key, "Key(keypath as string) as RegistryKeyZPX"),
    RB_METHOD(GetStringValue, "getStringValue(keypath as string,valuename as string) as String"),
    RB_METHOD(GetBinaryStringValue, "getBinaryStringValue(keypath as string,valuename as string) as String"),
    RB_METHOD(GetBinaryValue, "getBinaryValue(keypath as string,valuename as string) as Memoryblock"),
};
// Kept static: winreg_records.h does not list it, so no other file reaches instance data through
// it. It has methods only. The five root accessors and Key return RegistryKeyZPX, and the three
// get functions take a key path and a value name.
static ClassRecord registryModuleClass =
    RB_CLASS("RegistryZPX", nullptr, kRegistryModuleDataSize, nullptr, nullptr, nullptr, moduleMethods, nullptr);

// 4. RegistryKeyZPX.
static PropertyRecord keyProperties[] = {
    RB_READONLY_FIELD("Name", "String", KeyData, name),
    RB_ACCESSOR("ItemCount", "Integer", ItemCount, nullptr),
    RB_ACCESSOR("ValueCount", "Integer", ValueCount, nullptr),
};
// Some BASIC names differ from the C++ names: Value maps to ValueByIndex and Delete to
// DeleteSubkey. A search by BASIC name has to go through this table.
static MethodRecord keyMethods[] = {
    RB_METHOD(Item, "Item(index as integer) as RegistryKeyZPX"),
    RB_METHOD(ValueByIndex, "Value(index as integer) as RegistryValueZPX"),
    RB_METHOD(CreateKey, "CreateKey(name as string) as RegistryKeyZPX"),
    RB_METHOD(DeleteSubkey, "Delete(keyname as string) as boolean"),
    RB_METHOD(Flush, "Flush"),
    RB_METHOD(ValueItem, "ValueItem(name as string) as RegistryValueZPX"),
};
// Only a destructor is given. Name is read straight from KeyData, while ItemCount and ValueCount
// have a getter and a null setter, which leaves them read-only.
ClassRecord registryKeyClass =
    RB_CLASS("RegistryKeyZPX", nullptr, sizeof(KeyData), nullptr, DestroyKey, keyProperties, keyMethods, nullptr);

// 5. RegistryFileTypeZPX.
static PropertyRecord fileTypeProperties[] = {
    RB_FIELD("Extension", "String", FileType, extension),
    RB_FIELD("Description", "String", FileType, description),
    RB_FIELD("FileType", "String", FileType, fileType),
    RB_FIELD("IconFile", "Folderitem", FileType, iconFile),
    RB_FIELD("IconID", "Integer", FileType, iconID),
    RB_FIELD("AppFile", "Folderitem", FileType, appFile),
    RB_FIELD("OpenDescription", "String", FileType, openDescription),
};
static MethodRecord fileTypeMethods[] = {
    RB_METHOD(CreateFileType, "Create as integer"),
    RB_METHOD(RemoveFileType, "Remove as integer"),
};
// Every property here is an RB_FIELD, so unlike the read-only fields of the other classes, BASIC
// code can both assign and read these seven. Create and Remove take no arguments.
ClassRecord registryFileTypeClass = RB_CLASS("RegistryFileTypeZPX", nullptr, sizeof(FileType), nullptr, nullptr,
                                             fileTypeProperties, fileTypeMethods, nullptr);

// 6. RegistryValueZPX.
static PropertyRecord valueProperties[] = {
    RB_READONLY_FIELD("Name", "String", ValueData, name),
    RB_READONLY_FIELD("Size", "Integer", ValueData, size),
    RB_READONLY_FIELD("Type", "Integer", ValueData, type),
    RB_READONLY_FIELD("isString", "Boolean", ValueData, isString),
    RB_READONLY_FIELD("isBinary", "Boolean", ValueData, isBinary),
    RB_READONLY_FIELD("isLong32", "Boolean", ValueData, isLong32),
    RB_READONLY_FIELD("isLong64", "Boolean", ValueData, isLong64),
    RB_ACCESSOR("asString", "String", GetAsString, SetAsString),
    RB_ACCESSOR("asBinaryString", "String", GetAsBinaryString, SetAsBinaryString),
    RB_ACCESSOR("asBinary", "Memoryblock", GetAsBinary, SetAsBinary),
    RB_ACCESSOR("asLong32", "Integer", GetAsLong32, SetAsLong32),
    RB_ACCESSOR("asLong64", "Double", GetAsLong64, SetAsLong64),
};
// The typ argument of SetBinaryStr and SetBinaryMem arrives as the int32_t type parameter of the
// C++ function, so the caller picks the registry type that is written. Delete maps to DeleteValue
// and answers a Boolean.
static MethodRecord valueMethods[] = {
    RB_METHOD(SetBinaryStr, "SetBinaryStr(typ as integer,data as String)"),
    RB_METHOD(SetBinaryMem, "SetBinaryMem(typ as integer,data as Memoryblock)"),
    RB_METHOD(DeleteValue, "Delete as boolean"),
};
// The only class here registered with a constructor. Per ValueData, an object made by `new` keeps
// valid at 0 and does nothing, while keys make working ones through NewValueByIndex and
// NewValueByName. DestroyValue runs when an instance goes, and ValueData holds its name and parent
// key locked.
ClassRecord registryValueClass = RB_CLASS("RegistryValueZPX", nullptr, sizeof(ValueData), ConstructValue,
                                          DestroyValue, valueProperties, valueMethods, nullptr);

// 7. WindowsMCIZPX.
static PropertyRecord mciProperties[] = {
    RB_FIELD("Command", "String", MciCommand, command),
    RB_READONLY_FIELD("Errorstring", "String", MciCommand, errorString),
    RB_FIELD_WITH_SETTER("Errorcode", "integer", MciCommand, errorCode, ErrorcodeSetter),
    RB_READONLY_FIELD("Result", "String", MciCommand, result),
};
static MethodRecord mciMethods[] = {
    RB_METHOD(Run, "Run"),
};
// Command is assignable, while Errorstring and Result are read-only to BASIC. Assignments to
// Errorcode pass through ErrorcodeSetter instead of a plain store. Run takes no arguments and
// returns nothing.
ClassRecord mciClass =
    RB_CLASS("WindowsMCIZPX", nullptr, sizeof(MciCommand), nullptr, nullptr, mciProperties, mciMethods, nullptr);

// 8. Global methods.
static MethodRecord globalMethods[] = {
    RB_METHOD(GetWindowsVMStatisticsZPX, "GetWindowsVMStatisticsZPX as WindowsVMStatisticsZPX"),
};

}  // namespace winreg

// Registers everything in the numbered order of the records above. Each record is a
// namespace-scope object, so the pointers the host keeps stay valid while the plug-in is loaded.
void RegisterPluginContents() {
  using namespace winreg;
  // The window record goes through the extension call because it adds entries to a class the host
  // already defines.
  host::PluginRegisterClassExtension(&windowExtension);
  host::PluginRegisterClass(&vmStatisticsClass);
  host::PluginRegisterClass(&registryModuleClass);
  host::PluginRegisterClass(&registryKeyClass);
  host::PluginRegisterClass(&registryFileTypeClass);
  host::PluginRegisterClass(&registryValueClass);
  host::PluginRegisterClass(&mciClass);
  // Each global method is registered on its own, by its address in the static array.
  for (auto& m : globalMethods) host::PluginRegisterMethod(&m);
}
