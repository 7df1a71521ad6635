// The cable: pulled at once or after a number of incoming bytes, it is pulled once, and from
// then on the scanner's end fails every operation, as a port on a vanished device does.
#include "tools/kestrel-sim/cable.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/integration/sim/line_end.h"

namespace soak_test {
namespace {

using kestrel_sim::Cable;
using platform::DWORD;
using sim_test::LineEnd;

bool EveryOperationFails(platform::CommDevice& end) {
  DWORD errors = 0, n = 0;
  platform::COMSTAT stat;
  platform::DCB dcb;
  platform::COMMTIMEOUTS timeouts;
  std::uint8_t byte = 'x';
  return !end.ClearError(errors, stat) && !end.Read(&byte, 1, n) && n == 0 && !end.Write(&byte, 1, n) &&
         n == 0 && !end.GetState(dcb) && !end.SetState(dcb) && !end.GetTimeouts(timeouts) &&
         !end.SetTimeouts(timeouts);
}

TEST(CableTest, PulledAfterTheBytesAskedForTheEndFailsEverything) {
  int pulls = 0;
  Cable cable([&pulls] { ++pulls; });
  auto inner = std::make_unique<LineEnd>();
  LineEnd* far = inner.get();
  auto end = cable.Attach(std::move(inner));
  far->Put(std::string(100, 'a'));

  std::uint8_t buffer[64];
  DWORD read = 0;
  ASSERT_TRUE(end->Read(buffer, 30, read));  // before it is armed: counts, pulls nothing
  cable.PullAfterBytesIn(50);
  ASSERT_TRUE(end->Read(buffer, 49, read));
  EXPECT_FALSE(cable.Pulled());
  DWORD written = 0;
  const std::uint8_t ack = 0x06;
  EXPECT_TRUE(end->Write(&ack, 1, written));
  EXPECT_EQ(far->received, "\x06");

  ASSERT_TRUE(end->Read(buffer, 10, read));  // crosses the mark
  EXPECT_TRUE(cable.Pulled());
  EXPECT_EQ(pulls, 1);
  EXPECT_TRUE(EveryOperationFails(*end));
  EXPECT_EQ(far->received, "\x06") << "nothing more goes out";
  cable.Pull();
  EXPECT_EQ(pulls, 1) << "a cable is pulled once";
  EXPECT_TRUE(end->Close()) << "the scanner still lets go of its end";
}

TEST(CableTest, PulledAtOnceTheEndFailsEverything) {
  int pulls = 0;
  Cable cable([&pulls] { ++pulls; });
  auto end = cable.Attach(std::make_unique<LineEnd>());
  cable.Pull();
  EXPECT_EQ(pulls, 1);
  EXPECT_TRUE(EveryOperationFails(*end));
}

}  // namespace
}  // namespace soak_test
