// The parallel-port component: reads and writes the data and control registers of the first
// parallel port through a PortIO back-end, keeping the last value of each. The control lines
// on bits 0, 1 and 3 are inverted in hardware; the component speaks logical values, the
// hardware value XOR 11 both ways. UI-thread object.
#pragma once

#include <cstdint>

#include "platform/Component.h"
#include "platform/PortIO.h"

namespace kv::robot {

class TLPTPort : public TComponent {
 public:
  // io is not owned and must outlive the component; back-end failures raise EPortError.
  TLPTPort(TComponent* owner, PortIO& io);

  uint8_t ReadData();     // PortIn(888), kept in the data shadow
  uint8_t ReadControl();  // (PortIn(890) AND 15) XOR 11, kept in the control shadow
  void WriteData(uint8_t value);
  void WriteControl(uint8_t value);  // PortOut(890, value XOR 11)
  // Reads the register, sets bit (value exactly 1) or clears it (any other value) and writes
  // the result back. Bits outside 0..7 change nothing, but the value is still written back.
  void SetDataBit(int bit, uint8_t value);
  void SetControlBit(int bit, uint8_t value);

  uint8_t DataShadow() const { return dataShadow_; }
  uint8_t ControlShadow() const { return controlShadow_; }

 private:
  static uint8_t WithBit(uint8_t byte, int bit, uint8_t value);

  PortIO& io_;
  uint8_t dataShadow_ = 0;
  uint8_t controlShadow_ = 0;
};

}  // namespace kv::robot
