// The thread's exit hook where a thread_local's destructor runs on live
// storage (glibc, and every other system without the MinGW-w64 fault).
#include <utility>
#include <vector>

#include "model/thread/thread_scratch.h"

namespace ombrisk::thread_scratch_detail {
namespace {

struct ExitList {
  std::vector<std::pair<void*, void (*)(void*)>> entries;
  ~ExitList() {
    while (!entries.empty()) {
      const auto [object, deleter] = entries.back();
      entries.pop_back();
      deleter(object);
    }
  }
};

thread_local ExitList t_exit_list;

}  // namespace

void delete_at_thread_exit(void* object, void (*deleter)(void*)) {
  t_exit_list.entries.emplace_back(object, deleter);
}

}  // namespace ombrisk::thread_scratch_detail
