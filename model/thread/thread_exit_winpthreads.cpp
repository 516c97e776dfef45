// The thread's exit hook under MinGW-w64: a winpthreads key, whose destructor
// is handed the list itself. A thread_local list would be no better than the
// objects it holds: its storage may be freed before its destructor runs.
#include <pthread.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "model/thread/thread_scratch.h"

namespace ombrisk::thread_scratch_detail {
namespace {

using ExitList = std::vector<std::pair<void*, void (*)(void*)>>;

void run_exit_list(void* list) {
  auto* entries = static_cast<ExitList*>(list);
  while (!entries->empty()) {
    const auto [object, deleter] = entries->back();
    entries->pop_back();
    deleter(object);
  }
  delete entries;
}

pthread_key_t exit_key() {
  static const pthread_key_t key = [] {
    pthread_key_t k;
    if (pthread_key_create(&k, run_exit_list) != 0) std::abort();
    return k;
  }();
  return key;
}

}  // namespace

void delete_at_thread_exit(void* object, void (*deleter)(void*)) {
  const pthread_key_t key = exit_key();
  auto* entries = static_cast<ExitList*>(pthread_getspecific(key));
  if (entries == nullptr) {
    entries = new ExitList;
    if (pthread_setspecific(key, entries) != 0) std::abort();
  }
  entries->emplace_back(object, deleter);
}

}  // namespace ombrisk::thread_scratch_detail
