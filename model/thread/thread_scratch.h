// Working memory a thread keeps from call to call (buffers sized to the last
// lattice, a compressor, the step's grouping of its stomata) and gives back
// when the thread ends.
//
// Not a `thread_local` object with a destructor: under MinGW-w64 the storage
// of such an object can be freed before its destructor runs at thread exit,
// and the destructor then writes into memory the heap may already have handed
// to another thread. Here the thread-local part is a bare pointer, and the
// object lives on the heap until the thread's exit hook deletes it.
#pragma once

#include <memory>

namespace ombrisk {

namespace thread_scratch_detail {
// Has `deleter(object)` called once, when the calling thread ends; objects
// registered later are deleted first.
void delete_at_thread_exit(void* object, void (*deleter)(void*));
}  // namespace thread_scratch_detail

// This thread's T, default-made on first use. There is one per thread and
// type, so each use gives it a type of its own (a struct in an unnamed
// namespace).
template <class T>
T& thread_scratch() {
  thread_local T* object = nullptr;
  if (object == nullptr) [[unlikely]] {
    auto made = std::make_unique<T>();
    thread_scratch_detail::delete_at_thread_exit(made.get(),
                                                 [](void* p) { delete static_cast<T*>(p); });
    object = made.release();
  }
  return *object;
}

}  // namespace ombrisk
