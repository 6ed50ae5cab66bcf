// The parallel port: inverted control lines, the data shadow, bit setting and the back-ends.
#include <gtest/gtest.h>

#include <string>

#include "robot/LPTU.h"

namespace kv::robot {
namespace {

// The fake keeps raw port bytes. Logical control values are the raw low nibble XOR 11, and the
// upper bits are dropped. For example, raw 0xF4 has low nibble 4, and 4 XOR 11 gives 15.
TEST(LPTPort, ControlLinesAreInvertedBothWays) {
  FakePortIO io;
  TLPTPort port(nullptr, io);
  port.WriteControl(0);
  EXPECT_EQ(io.Raw(kLptControlPort), 11);
  EXPECT_EQ(port.ControlShadow(), 0);
  struct Case {
    uint8_t raw, logical;
  };
  // Every read of the control lines also refreshes the shadow, whatever value it had before.
  for (const Case c : {Case{11, 0}, Case{0xF4, 15}, Case{0, 11}, Case{0xFF, 4}}) {
    SCOPED_TRACE(int(c.raw));
    io.SetRaw(kLptControlPort, c.raw);
    EXPECT_EQ(port.ReadControl(), c.logical);
    EXPECT_EQ(port.ControlShadow(), c.logical);
  }
}

// Reading the data port and writing to it both update the shadow to the byte seen or sent.
TEST(LPTPort, DataReadsAndWritesKeepTheShadow) {
  FakePortIO io;
  TLPTPort port(nullptr, io);
  io.SetRaw(kLptDataPort, 0x5A);
  EXPECT_EQ(port.ReadData(), 0x5A);
  EXPECT_EQ(port.DataShadow(), 0x5A);
  port.WriteData(0x81);
  EXPECT_EQ(io.Raw(kLptDataPort), 0x81);
  EXPECT_EQ(port.DataShadow(), 0x81);
}

// SetDataBit reads the port before it writes: the case with 0xFF and value 2 gives 0xF7, so the
// cleared bit comes from the read byte and not from the shadow of a new port.
TEST(LPTPort, SetBitSetsOnlyForOneAndIgnoresBitsOutsideTheByte) {
  struct Case {
    int bit;
    uint8_t value, before, after;
  };
  const Case cases[] = {
      {3, 1, 0x00, 0x08},  {3, 2, 0xFF, 0xF7},  // only the value 1 sets
      {0, 0, 0x01, 0x00},  {7, 1, 0x00, 0x80},
      {8, 1, 0x5A, 0x5A},  {9, 1, 0x5A, 0x5A},  // outside the byte: written back unchanged
      {32, 1, 0x5A, 0x5A}, {-1, 0, 0x5A, 0x5A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bit) + "/" + std::to_string(c.value));
    FakePortIO io;
    TLPTPort port(nullptr, io);
    io.SetRaw(kLptDataPort, c.before);
    port.SetDataBit(c.bit, c.value);
    EXPECT_EQ(io.Raw(kLptDataPort), c.after);
    // Each call makes exactly one write, even when the bit is out of range and the byte goes back
    // unchanged.
    EXPECT_EQ(io.WriteCount(), 1);
  }
}

// Control bits are set in logical terms and stored XOR 11: logical 4 goes out as 4 XOR 11, which
// is 15.
TEST(LPTPort, SetControlBitWorksInLogicalValues) {
  FakePortIO io;
  TLPTPort port(nullptr, io);
  io.SetRaw(kLptControlPort, 11);  // logical 0
  port.SetControlBit(2, 1);
  EXPECT_EQ(port.ControlShadow(), 4);
  EXPECT_EQ(io.Raw(kLptControlPort), 4 ^ 11);
  port.SetControlBit(40, 1);
  EXPECT_EQ(io.Raw(kLptControlPort), 4 ^ 11);
  // The out-of-range bit 40 still costs one write, which makes two writes in all.
  EXPECT_EQ(io.WriteCount(), 2);
}

TEST(PortIO, DeviceBackEndReportsAMissingDeviceOnFirstUse) {
  // Making the back-end touches nothing; the first access names the device and the reason.
  auto io = CreatePortIO("ppdev:/nonexistent/parport9");
  // Creating the back-end opens nothing, so the error only comes at the first access and carries
  // the device path and the system's reason.
  TLPTPort port(nullptr, *io);
  try {
    port.ReadData();
    FAIL() << "no error";
  } catch (const EPortError& e) {
    const std::string message = e.Message();
    EXPECT_NE(message.find("/nonexistent/parport9"), std::string::npos) << message;
    EXPECT_NE(message.find("No such file"), std::string::npos) << message;
  }
  // A later access after the failure throws as well, on the write path too.
  EXPECT_THROW(port.WriteControl(1), EPortError);
}

// An empty name and "fake" both give the fake. Plain "ppdev" uses the default device. An unknown
// scheme or an empty device path throws when the back-end is created, not when it is first used.
TEST(PortIO, ConfigurationChoosesTheBackEnd) {
  EXPECT_NE(dynamic_cast<FakePortIO*>(CreatePortIO("").get()), nullptr);
  EXPECT_NE(dynamic_cast<FakePortIO*>(CreatePortIO("fake").get()), nullptr);
  auto device = CreatePortIO("ppdev");
  ASSERT_NE(dynamic_cast<PpdevPortIO*>(device.get()), nullptr);
  EXPECT_EQ(static_cast<PpdevPortIO*>(device.get())->Device(), "/dev/parport0");
  EXPECT_THROW(CreatePortIO("lpt1"), EPortError);
  EXPECT_THROW(CreatePortIO("ppdev:"), EPortError);
}

}  // namespace
}  // namespace kv::robot
