// RegistryFileTypeZPX against Wine's real HKEY_CLASSES_ROOT, read back with
// Win32. Each test uses names of its own process and wipes them before and
// after.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "host_test.h"

namespace {

using rbhost::Value;

// A default value as the registry holds it.
struct StoredText {
  DWORD type = 0;
  DWORD size = 0;  // bytes stored, terminator included when there is one
  std::string text;
};

std::optional<StoredText> ReadDefault(const std::string& subkey) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  StoredText stored;
  std::vector<char> bytes(4096, '\x7f');
  DWORD size = static_cast<DWORD>(bytes.size());
  const LONG r = RegQueryValueExA(key, nullptr, nullptr, &stored.type, reinterpret_cast<BYTE*>(bytes.data()), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return std::nullopt;
  stored.size = size;
  stored.text.assign(bytes.data(), size);
  if (!stored.text.empty() && stored.text.back() == '\0') stored.text.pop_back();
  return stored;
}

bool KeyExists(const std::string& subkey) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The default value of `subkey` is REG_SZ `expected`, stored with its
// terminator. (Wine's RegSetValueExA adds a missing terminator itself, so
// under Wine the size check cannot tell the two apart; Windows can.)
::testing::AssertionResult HoldsText(const std::string& subkey, const std::string& expected) {
  std::optional<StoredText> stored = ReadDefault(subkey);
  if (!stored) return ::testing::AssertionFailure() << "no default value under HKCR\\" << subkey;
  if (stored->type != REG_SZ) return ::testing::AssertionFailure() << subkey << ": type " << stored->type;
  if (stored->text != expected) {
    return ::testing::AssertionFailure() << subkey << ": \"" << stored->text << "\", expected \"" << expected << "\"";
  }
  if (stored->size != expected.size() + 1) {
    return ::testing::AssertionFailure() << subkey << ": " << stored->size << " bytes stored, expected "
                                         << expected.size() + 1;
  }
  return ::testing::AssertionSuccess();
}

// The inputs a test gives; unset members stay nil (IconID stays 0).
struct Inputs {
  const char* extension = nullptr;
  const char* fileType = nullptr;
  const char* description = nullptr;
  const char* iconPath = nullptr;
  std::optional<int32_t> iconID;
  const char* appPath = nullptr;
  const char* openDescription = nullptr;
};

class FileType : public rbtest::PluginTest {
 protected:
  FileType()
      : PluginTest("winreg_plugin.dll"),
        ext_(".rbtest" + std::to_string(GetCurrentProcessId())),
        type_("RbTest.Document" + std::to_string(GetCurrentProcessId())) {}
  void SetUp() override {
    PluginTest::SetUp();
    Wipe();
    // Wine opens the classes root on its first use and keeps it open.
    HKEY root;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "", 0, KEY_READ, &root) == ERROR_SUCCESS) RegCloseKey(root);
    handles_.Start();
  }
  void TearDown() override {
    handles_.Expect("after Create or Remove");
    Wipe();
    PluginTest::TearDown();
  }
  void Wipe() {
    for (const std::string& k : {ext_, type_, LongName(ext_), LongName(type_)}) {
      RegDeleteTreeA(HKEY_CLASSES_ROOT, k.c_str());
      RegDeleteKeyA(HKEY_CLASSES_ROOT, k.c_str());
    }
  }
  // A key name too long for the registry: the step that uses it fails.
  static std::string LongName(const std::string& base) { return base + std::string(300, 'x'); }

  Value Make(const Inputs& in) {
    Value o = Value::AdoptObject(host.NewInstance("RegistryFileTypeZPX"));
    auto text = [&](const char* prop, const char* s) {
      if (s) host.Set(o.object(), prop, Value::AdoptString(host.NewString(s)));
    };
    auto item = [&](const char* prop, const char* path) {
      if (path) host.Set(o.object(), prop, Value::AdoptObject(host.NewFolderItem(path)));
    };
    text("Extension", in.extension);
    text("FileType", in.fileType);
    text("Description", in.description);
    item("IconFile", in.iconPath);
    if (in.iconID) host.Set(o.object(), "IconID", Value::Integer(*in.iconID));
    item("AppFile", in.appPath);
    text("OpenDescription", in.openDescription);
    return o;
  }
  int32_t Create(const Value& o) { return host.Call(o.object(), "Create").integer(); }
  int32_t Remove(const Value& o) { return host.Call(o.object(), "Remove").integer(); }

  std::string ext_;
  std::string type_;
  rbtest::HandleBaseline handles_;
};

TEST_F(FileType, WithoutExtensionOrFileTypeBothMethodsAnswer5AndTouchNothing) {
  struct Case {
    const char* name;
    bool extension, fileType;
    const char* emptyText;  // "" given instead of nil where set
  } cases[] = {
      {"neither", false, false, nullptr},
      {"extension only", true, false, nullptr},
      {"file type only", false, true, nullptr},
      {"empty extension", false, true, ""},
      {"empty file type", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in;
    in.extension = c.extension ? ext_.c_str() : c.emptyText;
    in.fileType = c.fileType ? type_.c_str() : c.emptyText;
    in.description = "Rb test document";
    in.iconPath = "C:\\icons\\doc.ico";
    in.appPath = "C:\\apps\\app.exe";
    in.openDescription = "open";
    Value o = Make(in);
    const int pathsBefore = host.CallCount(rbhost::Service::REALpathFromFolderItem);
    EXPECT_EQ(Create(o), 5);
    EXPECT_EQ(Remove(o), 5);
    EXPECT_EQ(host.CallCount(rbhost::Service::REALpathFromFolderItem), pathsBefore) << "no folder item read";
    EXPECT_FALSE(KeyExists(ext_));
    EXPECT_FALSE(KeyExists(type_));
    EXPECT_FALSE(ReadDefault("").has_value()) << "the classes root's own value is not written";
  }
}

TEST_F(FileType, ExtensionAndFileTypeAloneWriteTheOneEntry) {
  Inputs in;
  in.extension = ext_.c_str();
  in.fileType = type_.c_str();
  Value o = Make(in);
  EXPECT_EQ(Create(o), 0);
  EXPECT_TRUE(HoldsText(ext_, type_));
  EXPECT_FALSE(KeyExists(type_)) << "no type key without a description, icon or command";
}

TEST_F(FileType, WritesTheWholeLayoutWithAQuotedOpenCommand) {
  Inputs in;
  in.extension = ext_.c_str();
  in.fileType = type_.c_str();
  in.description = "Rb Test Document";
  in.iconPath = "C:\\Program Files\\Rb Test\\icons.dll";
  in.iconID = 3;
  in.appPath = "C:\\Program Files\\Rb Test\\app.exe";
  in.openDescription = "open";
  Value o = Make(in);
  EXPECT_EQ(Create(o), 0);
  EXPECT_TRUE(HoldsText(ext_, type_));
  EXPECT_TRUE(HoldsText(type_, "Rb Test Document"));
  EXPECT_TRUE(HoldsText(type_ + "\\DefaultIcon", "C:\\Program Files\\Rb Test\\icons.dll,3"));
  EXPECT_TRUE(HoldsText(type_ + "\\shell\\open\\Command", "\"C:\\Program Files\\Rb Test\\app.exe\" \"%1\""));
  EXPECT_EQ(host.CallCount(rbhost::Service::REALpathFromFolderItem), 2);
}

TEST_F(FileType, IconTextEndsInTheIconNumberInDecimal) {
  struct Case {
    std::optional<int32_t> iconID;
    const char* expected;
  } cases[] = {
      {std::nullopt, "C:\\icons\\doc.ico,0"}, {0, "C:\\icons\\doc.ico,0"},
      {-7, "C:\\icons\\doc.ico,-7"},          {2147483647, "C:\\icons\\doc.ico,2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Inputs in;
    in.extension = ext_.c_str();
    in.fileType = type_.c_str();
    in.iconPath = "C:\\icons\\doc.ico";
    in.iconID = c.iconID;
    Value o = Make(in);
    EXPECT_EQ(Create(o), 0);
    EXPECT_TRUE(HoldsText(type_ + "\\DefaultIcon", c.expected));
    EXPECT_FALSE(ReadDefault(type_).has_value()) << "no description was set";
    Wipe();
  }
}

TEST_F(FileType, OpenCommandNeedsBothVerbAndApplication) {
  struct Case {
    const char* name;
    const char* appPath;
    const char* openDescription;
  } cases[] = {
      {"verb without application", nullptr, "open"},
      {"application without verb", "C:\\apps\\app.exe", nullptr},
      {"empty verb", "C:\\apps\\app.exe", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in;
    in.extension = ext_.c_str();
    in.fileType = type_.c_str();
    in.appPath = c.appPath;
    in.openDescription = c.openDescription;
    Value o = Make(in);
    EXPECT_EQ(Create(o), 0);
    EXPECT_TRUE(HoldsText(ext_, type_));
    EXPECT_FALSE(KeyExists(type_)) << "no shell key";
    Wipe();
  }
}

TEST_F(FileType, AFailedStepDoesNotStopTheLaterOnesAndTheLastFailureIsAnswered) {
  const std::string longExt = LongName(ext_), longType = LongName(type_);
  struct Case {
    const char* name;
    const std::string* extension;
    const std::string* fileType;
    const char* openDescription;
    int32_t expected;
    bool extensionWritten, typeEntriesWritten;
  } cases[] = {
      {"extension key cannot be made", &longExt, &type_, "open", 1, false, true},
      {"type key cannot be made", &ext_, &longType, "open", 4, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in;
    in.extension = c.extension->c_str();
    in.fileType = c.fileType->c_str();
    in.description = "Rb Test Document";
    in.iconPath = "C:\\icons\\doc.ico";
    in.appPath = "C:\\apps\\app.exe";
    in.openDescription = c.openDescription;
    Value o = Make(in);
    EXPECT_EQ(Create(o), c.expected);
    if (c.extensionWritten) {
      EXPECT_TRUE(HoldsText(*c.extension, *c.fileType));
    } else {
      EXPECT_FALSE(KeyExists(*c.extension));
    }
    EXPECT_EQ(KeyExists(*c.fileType + "\\shell\\open\\Command"), c.typeEntriesWritten);
    EXPECT_EQ(KeyExists(*c.fileType + "\\DefaultIcon"), c.typeEntriesWritten);
    Wipe();
  }

  // Only the open command fails: its code, after everything else was written.
  const std::string longVerb(300, 'v');
  Inputs in;
  in.extension = ext_.c_str();
  in.fileType = type_.c_str();
  in.description = "Rb Test Document";
  in.iconPath = "C:\\icons\\doc.ico";
  in.appPath = "C:\\apps\\app.exe";
  in.openDescription = longVerb.c_str();
  Value o = Make(in);
  EXPECT_EQ(Create(o), 4);
  EXPECT_TRUE(HoldsText(ext_, type_));
  EXPECT_TRUE(HoldsText(type_, "Rb Test Document"));
  EXPECT_TRUE(HoldsText(type_ + "\\DefaultIcon", "C:\\icons\\doc.ico,0"));
}

TEST_F(FileType, RemoveDeletesBothKeysAndTellsWhichOneStayed) {
  auto registered = [&](bool description, bool icon) {
    Inputs in;
    in.extension = ext_.c_str();
    in.fileType = type_.c_str();
    if (description) in.description = "Rb Test Document";
    if (icon) in.iconPath = "C:\\icons\\doc.ico";
    Value o = Make(in);
    EXPECT_EQ(Create(o), 0);
    return o;
  };

  {
    SCOPED_TRACE("extension and a type key without subkeys");
    Value o = registered(true, false);
    EXPECT_EQ(Remove(o), 0);
    EXPECT_FALSE(KeyExists(ext_));
    EXPECT_FALSE(KeyExists(type_));
  }
  {
    SCOPED_TRACE("a type key with subkeys, which Wine refuses to delete");
    Value o = registered(true, true);
    EXPECT_EQ(Remove(o), 7);
    EXPECT_FALSE(KeyExists(ext_)) << "the extension key goes all the same";
    EXPECT_TRUE(KeyExists(type_ + "\\DefaultIcon"));
    Wipe();
  }
  {
    SCOPED_TRACE("extension never registered");
    Value o = registered(true, false);
    RegDeleteKeyA(HKEY_CLASSES_ROOT, ext_.c_str());
    EXPECT_EQ(Remove(o), 6);
    EXPECT_FALSE(KeyExists(type_)) << "the type key is deleted after the extension failed";
  }
  {
    SCOPED_TRACE("neither key there");
    Value o = registered(false, false);
    RegDeleteKeyA(HKEY_CLASSES_ROOT, ext_.c_str());
    EXPECT_EQ(Remove(o), 7);
  }
}

}  // namespace
