#include "service.h"

namespace rbhost {

std::optional<Service> ServiceNamed(std::string_view name) {
  for (size_t i = 0; i < kServiceCount; ++i) {
    if (name == kServiceNames[i]) return static_cast<Service>(i);
  }
  return std::nullopt;
}

std::array<Service, kServiceCount> AllServices() {
  std::array<Service, kServiceCount> all{};
  for (size_t i = 0; i < kServiceCount; ++i) all[i] = static_cast<Service>(i);
  return all;
}

}  // namespace rbhost
