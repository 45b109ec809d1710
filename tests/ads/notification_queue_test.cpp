// The hand-off of SDK notifications to the main thread.
#include <gtest/gtest.h>

#include <thread>

#include "ads/notification_queue.h"

namespace rr {
namespace {

// Checks the order in which posted notifications run. The thread id given to the constructor marks
// the main thread: posts from other threads wait for drain(), while a post from the main thread
// runs at once if nothing is waiting. Each helper thread is joined before the next step, so the
// queue's content is known at every check.
TEST(NotificationQueue, SdkThreadNotificationsWaitForTheMainThreadInSendOrder) {
  NotificationQueue queue(std::this_thread::get_id());
  std::vector<int> seen;
  std::thread sdk([&] {
    for (int i = 0; i < 100; ++i) queue.post([&seen, i] { seen.push_back(i); });
  });
  sdk.join();
  EXPECT_TRUE(seen.empty()) << "nothing runs on the SDK thread";
  EXPECT_EQ(queue.pending(), 100u);
  queue.drain();
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST(NotificationQueue, MainThreadNotificationRunsAtOnceOnlyBehindAnEmptyQueue) {
  NotificationQueue queue(std::this_thread::get_id());
  std::vector<std::string> seen;
  queue.post([&] { seen.push_back("inline"); });
  EXPECT_EQ(seen, std::vector<std::string>{"inline"});
  // The join leaves one notification waiting before the main thread posts again.
  std::thread([&] { queue.post([&] { seen.push_back("from sdk thread"); }); }).join();
  queue.post([&] { seen.push_back("main, behind it"); });
  EXPECT_EQ(seen.size(), 1u) << "must not overtake the queued one";
  queue.drain();
  EXPECT_EQ(seen, (std::vector<std::string>{"inline", "from sdk thread", "main, behind it"}));
}

TEST(NotificationQueue, NotificationsPostedWhileDrainingKeepTheirPlace) {
  NotificationQueue queue(std::this_thread::get_id());
  std::vector<int> seen;
  std::thread([&] {
    queue.post([&] {
      seen.push_back(1);
      // Posted while 2 still waits, so it goes behind it, and the same drain() runs it.
      queue.post([&] { seen.push_back(3); });  // e.g. a handler whose request answers at once
    });
    queue.post([&] { seen.push_back(2); });
  }).join();
  queue.drain();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(NotificationQueue, ClosedQueueDropsEverything) {
  NotificationQueue queue(std::this_thread::get_id());
  int runs = 0;
  std::thread([&] { queue.post([&] { ++runs; }); }).join();
  // Drops the notification already waiting; the two later posts, one from each thread, are
  // refused.
  queue.close();
  queue.post([&] { ++runs; });
  std::thread([&] { queue.post([&] { ++runs; }); }).join();
  queue.drain();
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(queue.closed());
}

}  // namespace
}  // namespace rr
