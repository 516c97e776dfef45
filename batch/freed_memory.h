// Memory a run frees kept for the next run of the same process. A run's
// lattice is freed when it ends; an allocator that hands the pages back
// makes the next run fault every one of them in again, which for runs of a
// few milliseconds (a sweep's chunk of small lattices) costs more than a
// tenth of their time. One implementation per C library, chosen by CMake.
#pragma once

namespace ombrisk::batch {

void keep_freed_memory();

}  // namespace ombrisk::batch
