// A thread's kept working memory: its own per thread, the same from call to
// call, and deleted when the thread ends, on storage still its own (under
// MinGW-w64 a thread_local's destructor could run on freed storage).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "model/thread/thread_scratch.h"

using ombrisk::thread_scratch;

namespace {

constexpr std::uint64_t kIntact = 0x5ca7c4ed0dd5eedULL;

std::atomic<int> g_deleted_damaged{0};
// (thread number, Id) of each deletion, in order. Kept out of thread_locals:
// a destructor run at thread exit must not rely on the thread's TLS.
std::mutex g_log_mutex;
std::vector<std::pair<int, int>> g_deletions;
thread_local int t_thread_no = 0;  // read in constructors only

// Words a freed block's heap bookkeeping would overwrite, and a buffer of
// its own, as the step's scratch has.
template <int Id>
struct Kept {
  std::array<std::uint64_t, 8> words;
  std::vector<int> buffer = std::vector<int>(1000, Id);
  int thread_no = t_thread_no;
  Kept() { words.fill(kIntact); }
  ~Kept() {
    bool intact = buffer.size() == 1000 && buffer.front() == Id;
    for (std::uint64_t w : words) intact = intact && w == kIntact;
    if (!intact) g_deleted_damaged.fetch_add(1);
    words.fill(0);
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_deletions.emplace_back(thread_no, Id);
  }
};

}  // namespace

TEST(ThreadScratch, OnePerThreadAndTypeKeptFromCallToCall) {
  Kept<1>& mine = thread_scratch<Kept<1>>();
  EXPECT_EQ(&mine, &thread_scratch<Kept<1>>());
  EXPECT_NE(static_cast<void*>(&mine), static_cast<void*>(&thread_scratch<Kept<2>>()));
  mine.buffer[5] = 42;
  Kept<1>* theirs = nullptr;
  std::thread([&] { theirs = &thread_scratch<Kept<1>>(); }).join();
  EXPECT_NE(theirs, &mine);
  EXPECT_EQ(thread_scratch<Kept<1>>().buffer[5], 42);
}

TEST(ThreadScratch, DeletedOnceWhenItsThreadEndsOnItsOwnStorage) {
  {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_deletions.clear();
  }
  constexpr int kThreads = 40;
  for (int i = 1; i <= kThreads; ++i) {
    std::thread([i] {
      t_thread_no = i;
      thread_scratch<Kept<1>>().buffer[1] = 1;
      thread_scratch<Kept<2>>().buffer[1] = 2;
    }).join();
    // What a freed block would be handed out for next.
    std::vector<std::vector<char>> churn(64, std::vector<char>(sizeof(Kept<1>) + 16, 'x'));
  }
  EXPECT_EQ(g_deleted_damaged.load(), 0);
  std::lock_guard<std::mutex> lock(g_log_mutex);
  // Each thread's two, once each, the later-made first, as the threads ended.
  std::vector<std::pair<int, int>> expected;
  for (int i = 1; i <= kThreads; ++i) {
    expected.emplace_back(i, 2);
    expected.emplace_back(i, 1);
  }
  EXPECT_EQ(g_deletions, expected);
}
