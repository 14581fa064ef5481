#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora::pool {

// The number of CPUs this process may run on: the CPUs of its affinity mask, capped by the CPU
// quota of its control group where one is set. Always at least 1.
std::size_t available_cpus();

// The CPUs that a cgroup v2 "cpu.max" file grants: its content is "quota period" or "max period";
// "max" (no quota) and text that cannot be read give nothing.
std::optional<std::uint64_t> cpu_limit_from_cpu_max(std::string_view cpu_max);

// The CPUs that a cgroup v1 pair "cpu.cfs_quota_us" and "cpu.cfs_period_us" grants; a negative
// quota (-1: no quota) and text that cannot be read give nothing.
std::optional<std::uint64_t> cpu_limit_from_cfs(std::string_view quota, std::string_view period);

// A quota of `quota` time units per `period` allows ceil(quota / period) CPUs, at least 1.
std::uint64_t cpus_for_quota(std::uint64_t quota, std::uint64_t period);

}  // namespace velmora::pool
