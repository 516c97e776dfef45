// glibc gives memory back once 128 kB or more is free at the heap's top,
// and maps blocks of 128 kB or more on their own, unmapped when freed; its
// own raising of those limits does not outlast a run's two grids. Blocks up
// to 32 MB (a 2000 x 2000 grid) come from the heap, and up to 64 MB of it
// stays when free.
#include <malloc.h>

#include "batch/freed_memory.h"

namespace ombrisk::batch {

void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

}  // namespace ombrisk::batch
