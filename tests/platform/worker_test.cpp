// The worker primitive: jobs run on its thread one after the other, each handed back done
// before the next starts, and what a job writes is the owner's to read after Wait.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/worker.h"

TEST(Worker, RunsEachJobOffTheCallersThreadAndHandsItBackDone) {
  qp::platform::Worker worker;
  const std::thread::id caller = std::this_thread::get_id();
  qp::platform::HandedOver<std::vector<int>> order;
  qp::platform::HandedOver<bool> elsewhere;
  for (int i = 0; i < 50; ++i) {
    // The previous job is done before the next is handed: no two jobs run at once.
    ASSERT_TRUE(worker.Hand([&, i] {
      order->push_back(i);
      *elsewhere = std::this_thread::get_id() != caller;
    }));
  }
  worker.Wait();
  ASSERT_EQ(order->size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ((*order)[i], i);
  EXPECT_TRUE(*elsewhere);
  worker.Wait();  // nothing in hand: returns at once
}

TEST(Worker, EndingWaitsForTheJobInHand) {
  std::atomic<bool> finished{false};
  {
    qp::platform::Worker worker;
    ASSERT_TRUE(worker.Hand([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      finished = true;
    }));
  }
  EXPECT_TRUE(finished);
}
