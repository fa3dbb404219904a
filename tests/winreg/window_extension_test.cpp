// The "window" extension against real windows made under Wine's null
// graphics driver, checked with USER32 in the test.
#include <windows.h>

#include "host_test.h"

namespace {

using rbhost::Value;

class WindowEntries : public rbtest::PluginTest {
 protected:
  WindowEntries() : PluginTest("winreg_plugin.dll") {}
  // The handle baseline starts only after the window exists, so the window's own handles are not
  // counted against the entries under test.
  void SetUp() override {
    PluginTest::SetUp();
    window = Value::AdoptObject(host.NewWindow(true));
    hwnd = host.WindowHandleOf(window.object());
    ASSERT_NE(hwnd, nullptr) << "the host made no native window";
    handles_.Start();
  }
  void TearDown() override {
    // This check runs while the window is still alive, before teardown releases it and the plugin.
    handles_.Expect("by the window entries");
    window = Value();
    PluginTest::TearDown();
  }
  rbtest::HandleBaseline handles_;
  bool Flag(const char* entry) { return host.Get(window.object(), entry).boolean(); }
  void SetFlag(const char* entry, bool value) { host.Set(window.object(), entry, Value::Boolean(value)); }
  LONG Style() const { return GetWindowLongA(hwnd, GWL_STYLE); }

  Value window;
  HWND hwnd = nullptr;
};

// For each entry, the style word must lose exactly that one bit and then get it back: clearing
// WS_BORDER must leave every other bit of the starting style as it was.
TEST_F(WindowEntries, EachStyleEntryChangesItsOwnBitAlone) {
  struct Case {
    const char* entry;
    LONG bit;
  } cases[] = {
      {"HasMaximizeBox", WS_MAXIMIZEBOX},
      {"HasMinimizeBox", WS_MINIMIZEBOX},
      {"HasBorder", WS_BORDER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const LONG before = Style();
    // If the bit were not set at the start, clearing it would change nothing and the test would
    // show nothing.
    ASSERT_NE(before & c.bit, 0) << "an overlapped window starts with the bit set";
    EXPECT_TRUE(Flag(c.entry));

    SetFlag(c.entry, false);
    EXPECT_EQ(Style(), before & ~c.bit);
    EXPECT_FALSE(Flag(c.entry));

    SetFlag(c.entry, true);
    EXPECT_EQ(Style(), before);
    EXPECT_TRUE(Flag(c.entry));
  }
}

TEST_F(WindowEntries, StateEntriesMinimiseMaximiseAndRestore) {
  // The window is shown in its normal state first, so both state entries start from false.
  ShowWindow(hwnd, SW_SHOWNORMAL);
  EXPECT_FALSE(Flag("IsIconic"));
  EXPECT_FALSE(Flag("IsZoomed"));

  SetFlag("IsIconic", true);
  EXPECT_TRUE(IsIconic(hwnd));
  EXPECT_TRUE(Flag("IsIconic"));

  SetFlag("IsZoomed", true);  // a minimised window is maximised
  EXPECT_TRUE(IsZoomed(hwnd));
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_TRUE(Flag("IsZoomed"));

  SetFlag("IsIconic", false);  // false restores, from maximised too
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_FALSE(IsIconic(hwnd));

  // The window is minimised again so that clearing IsZoomed is seen to restore a minimised window,
  // not only a maximised one.
  SetFlag("IsIconic", true);
  SetFlag("IsZoomed", false);  // restores the minimised window
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_FALSE(Flag("IsIconic"));
  EXPECT_FALSE(Flag("IsZoomed"));
}

TEST_F(WindowEntries, MenuHandleIsSetReadAndRemoved) {
  EXPECT_EQ(host.Get(window.object(), "WinMenuHandle").integer(), 0);
  HMENU menu = CreateMenu();
  ASSERT_NE(menu, nullptr);
  // The entry carries the menu handle as a 32-bit integer, so the test compares it in that form.
  const int32_t handle = static_cast<int32_t>(reinterpret_cast<intptr_t>(menu));

  host.Set(window.object(), "WinMenuHandle", Value::Integer(handle));
  EXPECT_EQ(GetMenu(hwnd), menu);
  EXPECT_EQ(host.Get(window.object(), "WinMenuHandle").integer(), handle);

  host.Set(window.object(), "WinMenuHandle", Value::Integer(0));
  EXPECT_EQ(GetMenu(hwnd), nullptr);
  EXPECT_EQ(host.Get(window.object(), "WinMenuHandle").integer(), 0);
  // Once detached, the menu is no longer freed along with the window, so the test frees it here.
  DestroyMenu(menu);
}

TEST(WindowWithoutNativeHandle, GettersAnswerFalseOrZeroAndSettersDoNothing) {
  rbhost::Host host;
  rbtest::WatchLedger(host);
  ASSERT_TRUE(rbtest::LoadPlugin(host, "winreg_plugin.dll"));
  {
    // Without a native window, every entry has nothing to act on.
    Value window = Value::AdoptObject(host.NewWindow(false));
    for (const char* entry : {"HasMaximizeBox", "HasMinimizeBox", "HasBorder", "IsIconic", "IsZoomed"}) {
      SCOPED_TRACE(entry);
      host.Set(window.object(), entry, Value::Boolean(true));
      EXPECT_FALSE(host.Get(window.object(), entry).boolean());
    }
    host.Set(window.object(), "WinMenuHandle", Value::Integer(12345));
    EXPECT_EQ(host.Get(window.object(), "WinMenuHandle").integer(), 0);
    // Five flag entries, each set and read, make ten calls; the menu entry's set and read make two
    // more, twelve in all.
    EXPECT_EQ(host.CallCount(rbhost::Service::REALGetWindowHandle), 12) << "every entry asked the host";
  }
  // The ledger is checked after the block ends, so the window's release is included.
  EXPECT_TRUE(rbtest::LedgerBalanced(host));
}

}  // namespace
