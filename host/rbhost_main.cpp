// rbhost: loads plug-ins into our host and shows what they register.
#include <cstdio>
#include <string>

#include "host.h"

using rbhost::Host;
using rbhost::Registration;

namespace {

// Prints one line per method record, with "(null)" for a missing declaration and "[assignable]"
// when the record has a setter; a null array prints nothing whatever the count.
void PrintMethods(const MethodRecord* methods, int32_t count, const char* indent) {
  for (int32_t i = 0; methods && i < count; ++i) {
    std::printf("%s%s%s\n", indent, methods[i].declaration ? methods[i].declaration : "(null)",
                methods[i].setter ? "  [assignable]" : "");
  }
}

// Walks the registrations in the order the plug-in made them: a global method prints its
// declaration alone, while a class or extension prints a header and then its methods indented.
void Describe(const Host& host) {
  for (const auto& r : host.Registrations()) {
    if (r.kind == Registration::Kind::GlobalMethod) {
      std::printf("method %s\n", r.methodRecord->declaration ? r.methodRecord->declaration : "(null)");
      continue;
    }
    const ClassRecord* c = r.classRecord;
    std::printf("%s %s\n", r.kind == Registration::Kind::Class ? "class" : "extension of", c->name ? c->name : "(null)");
    PrintMethods(c->methods, c->methodCount, "  ");
  }
}

// Calls every parameterless method of the system class extension.
void ShowSystem(Host& host) {
  HostObject system = host.SystemObject();
  for (const auto& r : host.Registrations()) {
    if (r.kind != Registration::Kind::Extension || !rbhost::SameName(r.classRecord->name, "systemclass")) continue;
    for (int32_t i = 0; i < r.classRecord->methodCount; ++i) {
      auto d = rbhost::ParseDeclaration(r.classRecord->methods[i].declaration);
      // Skips declarations that fail to parse and any method that takes parameters.
      if (!d || !d->parameters.empty()) continue;
      // A failed call is reported as a violation and yields an empty Value, which matches neither
      // branch below, so nothing is printed.
      rbhost::Value v = host.Call(system, d->name);
      if (v.type() == rbhost::BasicType::Integer) {
        std::printf("System.%s = %d\n", d->name.c_str(), v.integer());
      } else if (v.type() == rbhost::BasicType::String) {
        std::printf("System.%s = %s\n", d->name.c_str(), v.IsNil() ? "(nil)" : host.Text(v).c_str());
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Needs "describe" and at least one plug-in; a usage error exits with 2.
  if (argc < 3 || std::string(argv[1]) != "describe") {
    std::fprintf(stderr, "usage: rbhost describe PLUGIN.dll...\n");
    return 2;
  }
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    // A fresh Host for each plug-in keeps registrations and references separate, and it is
    // destroyed before the next one becomes active.
    Host host;
    std::string error;
    if (!host.Load(argv[i], &error)) {
      std::fprintf(stderr, "rbhost: %s\n", error.c_str());
      // A failed load makes the exit status 1, but the remaining plug-ins are still described.
      status = 1;
      continue;
    }
    std::printf("# %s\n", argv[i]);
    Describe(host);
    ShowSystem(host);
  }
  return status;
}
