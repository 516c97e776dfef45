// Other C libraries keep their own policy.
#include "batch/freed_memory.h"

namespace ombrisk::batch {

void keep_freed_memory() {}

}  // namespace ombrisk::batch
