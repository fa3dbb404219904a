#include "debug_output.h"

namespace rbtest {

namespace {

std::vector<std::string>* g_debugMessages;

LONG CALLBACK CatchDebugOutput(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && g_debugMessages && r->NumberParameters >= 2) {
    const char* text = reinterpret_cast<const char*>(r->ExceptionInformation[1]);
    size_t length = static_cast<size_t>(r->ExceptionInformation[0]);
    std::string message(text, length);
    if (!message.empty() && message.back() == '\0') message.pop_back();
    g_debugMessages->push_back(message);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

DebugOutputWatch::DebugOutputWatch() {
  g_debugMessages = &messages_;
  handler_ = AddVectoredExceptionHandler(1, CatchDebugOutput);
}

DebugOutputWatch::~DebugOutputWatch() {
  RemoveVectoredExceptionHandler(handler_);
  g_debugMessages = nullptr;
}

}  // namespace rbtest
