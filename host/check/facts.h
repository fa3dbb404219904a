// What the first checks of a plug-in learn and the later ones build on: its
// records (by address within the library, so that a check can find them
// again in a library loaded afresh under a host that let it register less),
// the services it asks for, and its members.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host.h"

namespace rbcheck {

struct Facts {
  struct Record {
    int kind = 0;  // rbhost::Registration::Kind
    uint64_t classOffset = 0, methodOffset = 0;  // from the library's base; 0 for none
  };
  bool loaded = false;
  bool recordsOk = true;
  int announcedVersion = -1;
  std::vector<Record> records;
  std::map<int, int> registered;        // registrations by kind
  std::map<std::string, int> members;   // members by kind name
  std::vector<std::string> lookups;     // every name asked for under a normal host, in order of first asking
  std::map<std::string, int> calls;     // calls of each service under a normal host
  std::vector<std::string> threadStarters;  // members whose calls left a thread of the plug-in's running

  void Catalogue(const rbhost::Host& host, const std::string& dllPath);
  // The records at their addresses in the library as it is loaded now.
  std::vector<rbhost::Registration> Rebased(const std::string& dllPath) const;
  bool AsksFor(const std::string& service) const;

  nlohmann::json ToJson() const;
  static Facts FromJson(const nlohmann::json& j);
};

}  // namespace rbcheck
