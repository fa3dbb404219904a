/*
 * Implements the recording fake link object and its class factory. The factory registers itself
 * for CLSID_ShellLink, and each CreateInstance keeps a new FakeShellLink in links_ and hands out
 * an interface from it. Each link records every SetPath and Save it receives. Reference counts are
 * plain counters, so object lifetime stays with the factory's vector.
 */
#include "fake_shell_link.h"

namespace rbtest {

HRESULT STDMETHODCALLTYPE FakeShellLink::QueryInterface(REFIID riid, void** out) {
  *out = nullptr;
  // IPersistFile is offered only when the behaviour allows it, which lets a test see how the
  // plug-in copes with a refusal.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellLinkA)) {
    *out = static_cast<IShellLinkA*>(this);
  } else if (IsEqualIID(riid, IID_IPersistFile) && behaviour_.offersPersistFile) {
    *out = static_cast<IPersistFile*>(this);
  } else {
    return E_NOINTERFACE;
  }
  // Each interface handed out adds one reference. Tests expect the count to be back at 0 once the
  // plug-in has released everything.
  AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeShellLink::SetPath(LPCSTR path) {
  // A null path is recorded as "(null)" so it can be told apart from an empty string.
  setPaths_.push_back(path ? path : "(null)");
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeShellLink::Save(LPCOLESTR fileName, BOOL remember) {
  saves_.push_back(FakeLinkSave{fileName ? fileName : L"(null)", remember});
  return behaviour_.saveResult;
}

FakeShellLinkClass::FakeShellLinkClass(FakeLinkBehaviour behaviour) : behaviour_(behaviour) {
  // A cookie of 0 marks a failed registration. registered() reports it and the destructor then
  // skips the revoke.
  if (FAILED(CoRegisterClassObject(CLSID_ShellLink, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_)))
    cookie_ = 0;
}

FakeShellLinkClass::~FakeShellLinkClass() {
  if (cookie_ != 0) CoRevokeClassObject(cookie_);
}

HRESULT STDMETHODCALLTYPE FakeShellLinkClass::QueryInterface(REFIID riid, void** out) {
  *out = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
  *out = static_cast<IClassFactory*>(this);
  // No AddRef is made, since the factory's AddRef and Release answer fixed numbers.
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeShellLinkClass::CreateInstance(IUnknown* outer, REFIID riid, void** out) {
  *out = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  links_.push_back(std::make_unique<FakeShellLink>(behaviour_));
  // A new link's count starts at 0, so a successful query leaves it at 1. On E_NOINTERFACE the
  // link stays in links_ with count 0.
  return links_.back()->QueryInterface(riid, out);
}

}  // namespace rbtest
