#include "bindings/call_boundary.h"

#include <cstdio>
#include <cstdlib>

namespace velmora::boundary_detail {

void out_of_memory() noexcept {
    // Exhausted memory is never reported as an exception: the process ends here.
    std::fputs("velmora: out of memory\n", stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace velmora::boundary_detail
