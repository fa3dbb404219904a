#include "facts.h"

#include <algorithm>

namespace rbcheck {

void Facts::Catalogue(const rbhost::Host& host, const std::string& dllPath) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(GetModuleHandleA(dllPath.c_str()));
  const std::string file = rbhost::FileNameOf(dllPath);
  records.clear();
  registered.clear();
  for (const auto& r : host.Registrations()) {
    if (r.plugin != file) continue;
    auto offset = [base](const void* p) { return p ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p) - base) : 0; };
    records.push_back(Record{static_cast<int>(r.kind), offset(r.classRecord), offset(r.methodRecord)});
    ++registered[static_cast<int>(r.kind)];
  }
}

std::vector<rbhost::Registration> Facts::Rebased(const std::string& dllPath) const {
  const uintptr_t base = reinterpret_cast<uintptr_t>(GetModuleHandleA(dllPath.c_str()));
  std::vector<rbhost::Registration> out;
  if (!base) return out;
  for (const Record& r : records) {
    rbhost::Registration reg{static_cast<rbhost::Registration::Kind>(r.kind), rbhost::FileNameOf(dllPath), nullptr,
                             nullptr};
    if (r.classOffset) reg.classRecord = reinterpret_cast<ClassRecord*>(base + static_cast<uintptr_t>(r.classOffset));
    if (r.methodOffset)
      reg.methodRecord = reinterpret_cast<MethodRecord*>(base + static_cast<uintptr_t>(r.methodOffset));
    out.push_back(reg);
  }
  return out;
}

bool Facts::AsksFor(const std::string& service) const {
  return std::find(lookups.begin(), lookups.end(), service) != lookups.end();
}

nlohmann::json Facts::ToJson() const {
  nlohmann::json j;
  j["loaded"] = loaded;
  j["recordsOk"] = recordsOk;
  j["announcedVersion"] = announcedVersion;
  j["records"] = nlohmann::json::array();
  for (const Record& r : records) j["records"].push_back({r.kind, r.classOffset, r.methodOffset});
  j["registered"] = nlohmann::json::object();
  for (const auto& [kind, n] : registered) j["registered"][std::to_string(kind)] = n;
  j["members"] = members;
  j["lookups"] = lookups;
  j["calls"] = calls;
  j["threadStarters"] = threadStarters;
  return j;
}

Facts Facts::FromJson(const nlohmann::json& j) {
  Facts f;
  f.loaded = j.value("loaded", false);
  f.recordsOk = j.value("recordsOk", true);
  f.announcedVersion = j.value("announcedVersion", -1);
  const nlohmann::json records = j.value("records", nlohmann::json::array());
  for (const auto& r : records)
    f.records.push_back(Record{r.at(0).get<int>(), r.at(1).get<uint64_t>(), r.at(2).get<uint64_t>()});
  const nlohmann::json registered = j.value("registered", nlohmann::json::object());
  for (const auto& [kind, n] : registered.items()) f.registered[std::stoi(kind)] = n.get<int>();
  f.members = j.value("members", std::map<std::string, int>());
  f.lookups = j.value("lookups", std::vector<std::string>());
  f.calls = j.value("calls", std::map<std::string, int>());
  f.threadStarters = j.value("threadStarters", std::vector<std::string>());
  return f;
}

}  // namespace rbcheck
