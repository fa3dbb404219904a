// docs/API.md is what `rbhost describe --format markdown` gives for the
// seven built plug-ins; regenerate it with the api_doc build target.
#include <regex>
#include <string>

#include "host.h"
#include "host_test.h"
#include "project_plugins.h"
#include "rbhost_process.h"

namespace {

// The reference gives the i686 layout. The x86_64 test build lays instance
// data out naturally, so there its sizes and offsets are left out of the
// comparison and everything else must still match.
std::string AsCompared(const std::string& doc) {
  if (sizeof(void*) == 4) return doc;
  static const std::regex kLayoutNumber("[0-9]+( bytes of instance data)|(offset )[0-9]+");
  return std::regex_replace(doc, kLayoutNumber, "N$1$2N");
}

TEST(ApiDocTest, MatchesTheBuiltPlugins) {
  std::string args = "describe";
  for (const char* dll : rbtool::kProjectPlugins) {
    ASSERT_TRUE(rbcheck::FileExists(rbhost::Host::ProgramFolder() + "\\" + dll)) << dll << " is not built";
    args += std::string(" ") + dll;
  }
  std::string doc = AsCompared(rbcheck::ReadFile(RB_SOURCE_FOLDER "\\docs\\API.md"));
  ASSERT_FALSE(doc.empty()) << "docs/API.md is missing";
  auto r = rbtest::RunRbhost(args + " --format markdown");
  ASSERT_EQ(0, r.exitCode) << r.err;
  r.out = AsCompared(r.out);
  if (r.out == doc) return;
  size_t line = 1, i = 0;
  while (i < r.out.size() && i < doc.size() && r.out[i] == doc[i]) {
    if (doc[i] == '\n') ++line;
    ++i;
  }
  auto lineAt = [](const std::string& s, size_t at) {
    size_t start = s.rfind('\n', at == 0 ? 0 : at - 1);
    start = start == std::string::npos ? 0 : start + 1;
    return s.substr(start, s.find('\n', start) - start);
  };
  ADD_FAILURE() << "docs/API.md differs from the built plug-ins at line " << line << ":\n  docs/API.md: "
                << lineAt(doc, i) << "\n  plug-ins:    " << lineAt(r.out, i)
                << "\nRegenerate it with: cmake --build <build> --target api_doc";
}

}  // namespace
