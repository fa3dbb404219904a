#include "report.h"

#include "byte_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace rbcheck {

namespace {

using nlohmann::ordered_json;

bool Shown(const CheckResult& r, bool onlyFailed) { return !onlyFailed || IsFailure(r.status); }

// The member and the call, as one reads them: "Tally.Add(-1)".
std::string Subject(const CheckResult& r) {
  if (r.member.empty()) return r.arguments.empty() ? "" : "(" + r.arguments + ")";
  return r.member + (r.arguments.empty() ? "" : "(" + r.arguments + ")");
}

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (unsigned char c : Utf8FromBytes(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // XML 1.0 has no way to write most control characters at all.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\x%02X", c);
          out += escape;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string Seconds(long long ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / 1000.0);
  return text;
}

}  // namespace

Totals Count(const RunReport& report) {
  Totals t;
  for (const auto& p : report.plugins) {
    for (const auto& r : p.results) {
      switch (r.status) {
        case Status::Passed: ++t.passed; break;
        case Status::Skipped: ++t.skipped; break;
        case Status::Warning: ++t.warnings; break;
        default: ++t.failed;
      }
    }
  }
  return t;
}

std::string TextLine(const CheckResult& r) {
  // Failures stand out in capitals.
  std::string name = StatusName(r.status);
  if (IsFailure(r.status)) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  char status[16];
  std::snprintf(status, sizeof status, "%-8s", name.c_str());
  std::string line = "  " + std::string(status) + " " + r.id;
  const std::string subject = Subject(r);
  if (!subject.empty()) line += "  " + subject;
  if (!r.message.empty()) line += (subject.empty() ? "  " : ": ") + r.message;
  line += "\n";
  // What the plug-in wrote during the check, set apart from the report's own lines.
  size_t at = 0;
  while (at < r.output.size()) {
    size_t end = r.output.find('\n', at);
    if (end == std::string::npos) end = r.output.size();
    line += "           | " + r.output.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return line;
}

std::string TextSkips(const std::vector<CheckResult>& skips) {
  // By reason, in the order first met; "never asks for X" is one reason
  // for every X.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const CheckResult& r : skips) {
    const bool service = r.message.rfind("never asks for ", 0) == 0;
    const std::string reason = service ? "the plug-in never asks for those services" : r.message;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == reason; });
    if (it == groups.end()) {
      groups.push_back({reason, {}});
      it = groups.end() - 1;
    }
    it->second.push_back(r.id);
  }
  std::string text;
  for (const auto& [reason, ids] : groups) {
    if (ids.size() == 1) {
      text += "  skipped  " + ids[0] + "  " + reason + "\n";
      continue;
    }
    std::string list;
    for (const auto& id : ids) list += (list.empty() ? "" : ", ") + id;
    text += "  skipped  " + std::to_string(ids.size()) + " checks: " + reason + " (" + list + ")\n";
  }
  return text;
}

std::string TextClosing(const RunReport& report) {
  const Totals t = Count(report);
  std::string text;
  if (t.warnings) text += std::to_string(t.warnings) + (t.warnings == 1 ? " warning\n" : " warnings\n");
  text += std::to_string(t.passed) + " passed, " + std::to_string(t.failed) + " failed, " + std::to_string(t.skipped) +
          " skipped\n";
  return text;
}

std::string FormatJson(const RunReport& report, bool onlyFailed) {
  ordered_json j;
  j["rbhost"] = report.version;
  j["seed"] = report.seed;
  j["strictness"] = report.strictness;
  j["plugins"] = ordered_json::array();
  for (const auto& p : report.plugins) {
    ordered_json plugin;
    plugin["file"] = Utf8FromBytes(p.file);
    plugin["members"] = p.members;
    plugin["checks"] = ordered_json::array();
    for (const auto& r : p.results) {
      if (!Shown(r, onlyFailed)) continue;
      plugin["checks"].push_back(ordered_json{{"id", r.id},
                                              {"status", StatusName(r.status)},
                                              {"member", Utf8FromBytes(r.member)},
                                              {"arguments", Utf8FromBytes(r.arguments)},
                                              {"message", Utf8FromBytes(r.message)},
                                              {"ms", r.ms}});
      if (!r.output.empty()) plugin["checks"].back()["output"] = Utf8FromBytes(r.output);
    }
    j["plugins"].push_back(std::move(plugin));
  }
  return j.dump(2) + "\n";
}

std::string FormatJunit(const RunReport& report, bool onlyFailed) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"rbhost check\">\n";
  for (const auto& p : report.plugins) {
    int tests = 0, failures = 0, errors = 0, skipped = 0;
    long long ms = 0;
    for (const auto& r : p.results) {
      if (!Shown(r, onlyFailed)) continue;
      ++tests;
      failures += r.status == Status::Failed;
      errors += r.status == Status::Crashed || r.status == Status::Hung;
      skipped += r.status == Status::Skipped;
    }
    out += "  <testsuite name=\"" + XmlEscaped(p.file) + "\" tests=\"" + std::to_string(tests) + "\" failures=\"" +
           std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\" skipped=\"" +
           std::to_string(skipped) + "\">\n";
    out += "    <properties>\n      <property name=\"seed\" value=\"" + std::to_string(report.seed) +
           "\"/>\n      <property name=\"strictness\" value=\"" + std::to_string(report.strictness) +
           "\"/>\n    </properties>\n";
    for (const auto& r : p.results) {
      if (!Shown(r, onlyFailed)) continue;
      ms += r.ms;
      const std::string subject = Subject(r);
      out += "    <testcase classname=\"" + XmlEscaped(p.file) + "\" name=\"" +
             XmlEscaped(r.id + (subject.empty() ? "" : " " + subject)) + "\" time=\"" + Seconds(r.ms) + "\"";
      const std::string message = XmlEscaped(r.message);
      const std::string output =
          r.output.empty() ? "" : "      <system-out>" + XmlEscaped(r.output) + "</system-out>\n";
      if (!output.empty() && r.status == Status::Passed) {
        out += ">\n" + output + "    </testcase>\n";
        continue;
      }
      switch (r.status) {
        case Status::Passed: out += "/>\n"; break;
        case Status::Skipped: out += ">\n      <skipped message=\"" + message + "\"/>\n    </testcase>\n"; break;
        case Status::Warning:
          out += ">\n      <system-out>warning: " + message + (r.output.empty() ? "" : "\n" + XmlEscaped(r.output)) +
                 "</system-out>\n    </testcase>\n";
          break;
        case Status::Failed:
          out += ">\n      <failure message=\"" + message + "\" type=\"failed\">" + message + "</failure>\n" + output +
                 "    </testcase>\n";
          break;
        case Status::Crashed:
        case Status::Hung:
          out += ">\n      <error message=\"" + message + "\" type=\"" + StatusName(r.status) + "\">" + message +
                 "</error>\n" + output + "    </testcase>\n";
          break;
      }
    }
    out += "  </testsuite>\n";
  }
  return out + "</testsuites>\n";
}

}  // namespace rbcheck
