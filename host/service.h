// The host services by their own names, from the one service list.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace rbhost {

enum class Service {
#define HOST_SERVICE(Name, Result, Params, Args) Name,
#include "host_services.def"
#undef HOST_SERVICE
};

inline constexpr const char* kServiceNames[] = {
#define HOST_SERVICE(Name, Result, Params, Args) #Name,
#include "host_services.def"
#undef HOST_SERVICE
};
inline constexpr size_t kServiceCount = sizeof kServiceNames / sizeof kServiceNames[0];

inline constexpr const char* ServiceName(Service s) { return kServiceNames[static_cast<size_t>(s)]; }
std::optional<Service> ServiceNamed(std::string_view name);
// Every service, in list order.
std::array<Service, kServiceCount> AllServices();

}  // namespace rbhost
