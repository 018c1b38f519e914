// The host's own row work on several threads: reading images into layers,
// copying and mending rows, serving channel ports.
#ifndef TESSERLACE_HOSTAPP_HOSTTHREADS_H
#define TESSERLACE_HOSTAPP_HOSTTHREADS_H

#include <cstdint>
#include <functional>

namespace hostapp {

// Threads the host's own row work uses: TESSERLACE_THREADS when set, else
// the machine's cores.
int HostThreadCount();
// body(first, end) over [0, count) in `parts` pieces on up to HostThreadCount
// threads; the calling thread takes a share. body must not throw.
void ForEachPart(int32_t count, int32_t parts, const std::function<void(int32_t, int32_t)>& body);

}  // namespace hostapp

#endif
