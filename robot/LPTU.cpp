// The parallel-port component over a PortIO back-end.
#include "robot/LPTU.h"

namespace kv::robot {

namespace {
// 11 is binary 1011.
constexpr uint8_t kControlInverted = 11;  // bits 0, 1 and 3
constexpr uint8_t kControlLines = 15;
}  // namespace

TLPTPort::TLPTPort(TComponent* owner, PortIO& io) : TComponent(owner), io_(io) {}

uint8_t TLPTPort::ReadData() {
  dataShadow_ = io_.PortIn(kLptDataPort);
  return dataShadow_;
}

uint8_t TLPTPort::ReadControl() {
  // A raw 0x04 gives (4 AND 15) XOR 11 = 15, so all four lines read as logically on. The upper
  // four bits always read as 0.
  controlShadow_ = uint8_t((io_.PortIn(kLptControlPort) & kControlLines) ^ kControlInverted);
  return controlShadow_;
}

void TLPTPort::WriteData(uint8_t value) {
  dataShadow_ = value;
  io_.PortOut(kLptDataPort, value);
}

void TLPTPort::WriteControl(uint8_t value) {
  controlShadow_ = value;
  // A logical 15 goes out as 4. The XOR touches only bits 0, 1 and 3, so the upper bits of value
  // go out as they are.
  io_.PortOut(kLptControlPort, uint8_t(value ^ kControlInverted));
}

uint8_t TLPTPort::WithBit(uint8_t byte, int bit, uint8_t value) {
  if (bit < 0 || bit > 7) return byte;
  const auto mask = uint8_t(1u << bit);
  return value == 1 ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
}

// The bit is set on a fresh read of the register, not on the shadow, so the other bits keep what
// the hardware holds.
void TLPTPort::SetDataBit(int bit, uint8_t value) { WriteData(WithBit(ReadData(), bit, value)); }

void TLPTPort::SetControlBit(int bit, uint8_t value) {
  WriteControl(WithBit(ReadControl(), bit, value));
}

}  // namespace kv::robot
