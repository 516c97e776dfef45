// A thread's kept working memory: its own per thread, the same from call to
// call, and deleted when the thread ends, on storage still its own (under
// MinGW-w64 a thread_local's destructor could run on freed storage).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "model/thread/thread_scratch.h"

using ombrisk::thread_scratch;

namespace {

constexpr std::uint64_t kIntact = 0x5ca7c4ed0dd5eedULL;

std::atomic<int> g_deleted{0};
std::atomic<int> g_deleted_damaged{0};
std::atomic<int> g_order_wrong{0};
// Trivially destructible, so safe as thread_locals anywhere.
thread_local int t_last_deleted = 0;
thread_local bool t_made_two = false;

// Words a freed block's heap bookkeeping would overwrite, and a buffer of
// its own, as the step's scratch has.
template <int Id>
struct Kept {
  std::array<std::uint64_t, 8> words;
  std::vector<int> buffer = std::vector<int>(1000, Id);
  Kept() {
    words.fill(kIntact);
    if (Id == 2) t_made_two = true;
  }
  ~Kept() {
    bool intact = buffer.size() == 1000 && buffer.front() == Id;
    for (std::uint64_t w : words) intact = intact && w == kIntact;
    if (!intact) g_deleted_damaged.fetch_add(1);
    // Where both were used, Kept<2> came second, so it goes first.
    if (Id == 1 && t_made_two && t_last_deleted != 2) g_order_wrong.fetch_add(1);
    t_last_deleted = Id;
    words.fill(0);
    g_deleted.fetch_add(1);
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
  const int before = g_deleted.load();
  constexpr int kThreads = 40;
  for (int i = 0; i < kThreads; ++i) {
    std::thread([] {
      thread_scratch<Kept<1>>().buffer[0] = 1;
      thread_scratch<Kept<2>>().buffer[0] = 2;
    }).join();
    // What a freed block would be handed out for next.
    std::vector<std::vector<char>> churn(64, std::vector<char>(sizeof(Kept<1>) + 16, 'x'));
  }
  EXPECT_EQ(g_deleted.load() - before, 2 * kThreads);
  EXPECT_EQ(g_deleted_damaged.load(), 0);
  EXPECT_EQ(g_order_wrong.load(), 0);
}
