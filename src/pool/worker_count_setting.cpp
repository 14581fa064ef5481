/*
 * Turns a VELMORA_WORKERS value into a worker count, falling back to the CPUs available when the
 * value is absent or ignored.
 */
#include "pool/worker_count_setting.h"

#include <cstdlib>

#include "pool/available_cpus.h"

namespace velmora::pool {

std::optional<std::size_t> parse_worker_count_setting(const char* value) {
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::size_t count = 0;
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        // Saturate instead of overflowing: every value past the cap means the cap.
        if (count <= max_configured_workers) count = count * 10 + static_cast<std::size_t>(*c - '0');
    }
    // All zeros, as in "000", ask for no worker and count as ignored.
    if (count == 0) return std::nullopt;
    // Saturation can leave count above the cap: "99999" stops growing at 9999, which is clamped
    // here to 1024.
    return count < max_configured_workers ? count : max_configured_workers;
}

std::size_t configured_worker_count() {
    if (const auto count = parse_worker_count_setting(std::getenv("VELMORA_WORKERS"))) return *count;
    return available_cpus();
}

}  // namespace velmora::pool
