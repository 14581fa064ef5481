#pragma once

#include <cstddef>
#include <optional>

namespace velmora::pool {

// The largest number of workers the VELMORA_WORKERS setting can ask for.
inline constexpr std::size_t max_configured_workers = 1024;

// How many workers the process-wide pool starts with, decided once at its start:
//
//   VELMORA_WORKERS unset                      one worker per CPU available to the process
//                                              (available_cpus: the affinity mask, capped by
//                                              a cgroup CPU quota)
//   VELMORA_WORKERS = a positive integer       exactly that many workers, whatever the number
//                                              of CPUs; values above 1024 give 1024
//   VELMORA_WORKERS = anything else            ignored, as if unset: the empty text, 0, a
//                                              sign, blanks, or any character other than the
//                                              ASCII digits 0-9
//
// The variable is read when the pool starts (at its first use); later changes have no effect.
std::size_t configured_worker_count();

// The worker count that a VELMORA_WORKERS value asks for by the rules above, or nothing when
// the value is absent (null) or is ignored.
std::optional<std::size_t> parse_worker_count_setting(const char* value);

}  // namespace velmora::pool
