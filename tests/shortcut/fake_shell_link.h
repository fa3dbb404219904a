// Test-only stand-in for the shell's link object, registered for this
// thread's apartment under CLSID_ShellLink while a FakeShellLinkClass lives.
// It records what the plug-in asks of it, can refuse the persist-file
// interface, can fail Save, and counts its references so a test can see that
// everything handed out was released.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

namespace rbtest {

struct FakeLinkBehaviour {
  bool offersPersistFile = true;
  HRESULT saveResult = S_OK;
};

struct FakeLinkSave {
  std::wstring fileName;
  BOOL remember;
};

// What one created link saw. Owned by the class, so it outlives the
// plug-in's last Release and can be inspected afterwards.
class FakeShellLink : public IShellLinkA, public IPersistFile {
 public:
  explicit FakeShellLink(FakeLinkBehaviour behaviour) : behaviour_(behaviour) {}
  virtual ~FakeShellLink() = default;

  LONG references() const { return references_; }
  const std::vector<std::string>& setPaths() const { return setPaths_; }
  const std::vector<FakeLinkSave>& saves() const { return saves_; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references_); }

  // IShellLinkA: only SetPath is expected; the rest answer E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE SetPath(LPCSTR path) override;
  HRESULT STDMETHODCALLTYPE GetPath(LPSTR, int, WIN32_FIND_DATAA*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDList(LPITEMIDLIST*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetIDList(LPCITEMIDLIST) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDescription(LPSTR, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDescription(LPCSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPSTR, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetArguments(LPSTR, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetArguments(LPCSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetHotkey(WORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetHotkey(WORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetShowCmd(int*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetShowCmd(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIconLocation(LPSTR, int, int*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetIconLocation(LPCSTR, int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetRelativePath(LPCSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override { return E_NOTIMPL; }

  // IPersistFile: only Save is expected.
  HRESULT STDMETHODCALLTYPE Save(LPCOLESTR fileName, BOOL remember) override;
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsDirty() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Load(LPCOLESTR, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR*) override { return E_NOTIMPL; }

 private:
  FakeLinkBehaviour behaviour_;
  LONG references_ = 0;
  std::vector<std::string> setPaths_;
  std::vector<FakeLinkSave> saves_;
};

// Registers a class factory for CLSID_ShellLink that makes FakeShellLinks;
// revoked when this goes away. Needs COM on the calling thread.
class FakeShellLinkClass : public IClassFactory {
 public:
  explicit FakeShellLinkClass(FakeLinkBehaviour behaviour);
  ~FakeShellLinkClass();
  FakeShellLinkClass(const FakeShellLinkClass&) = delete;
  FakeShellLinkClass& operator=(const FakeShellLinkClass&) = delete;

  bool registered() const { return cookie_ != 0; }
  // Every link made so far, in order.
  const std::vector<std::unique_ptr<FakeShellLink>>& links() const { return links_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  FakeLinkBehaviour behaviour_;
  DWORD cookie_ = 0;
  std::vector<std::unique_ptr<FakeShellLink>> links_;
};

}  // namespace rbtest
