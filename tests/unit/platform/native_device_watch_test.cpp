// The device watch with the real Win32 calls (under Wine on the build machine): it starts, a
// wait ends on a wake from another thread (before the wait or during it), and a wait with a
// limit ends. Ports coming and going: tests/windows/cli_station_test.sh.
#include <gtest/gtest.h>

#include <future>

#include "platform/device_watch.h"

namespace {

TEST(NativeDeviceWatch, AWaitEndsOnAWakeAndAtItsLimit) {
  std::string error;
  const std::unique_ptr<platform::DeviceWatch> watch = platform::DeviceWatch::Open(&error);
  ASSERT_TRUE(watch) << error;

  // A wake while nobody waits ends the next wait at once, and only that one.
  watch->Wake();
  EXPECT_FALSE(watch->WaitForChange(-1));

  // A wait without a limit, in another thread, ends on a wake from this one (whichever of the
  // two comes first).
  std::future<bool> waiting = std::async(std::launch::async, [&watch] { return watch->WaitForChange(-1); });
  watch->Wake();
  EXPECT_FALSE(waiting.get());

  // A wait with a limit ends: at the limit, or earlier when a port came or went meanwhile
  // (other tests plug ports into the same Wine prefix).
  std::future<bool> limited = std::async(std::launch::async, [&watch] { return watch->WaitForChange(300); });
  EXPECT_EQ(limited.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

}  // namespace
