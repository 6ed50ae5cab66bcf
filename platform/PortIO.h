// Byte access to the I/O ports of the first parallel port (data 888, status 889, control 890).
// Two back-ends: an in-memory fake, the default and the tests', and the Linux ppdev device.
// A back-end is made where the program starts and handed to the port component; the device
// is opened on first use, so a missing port never stops start-up. UI-thread objects.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"

namespace kv {

constexpr uint16_t kLptDataPort = 888;
constexpr uint16_t kLptStatusPort = 889;
constexpr uint16_t kLptControlPort = 890;

// A port that cannot be reached: the message names the device and the system's reason.
class EPortError : public Exception {
 public:
  using Exception::Exception;
};

class PortIO {
 public:
  virtual ~PortIO() = default;
  // The byte at the port. Raises EPortError when the port cannot be read.
  virtual uint8_t PortIn(uint16_t port) = 0;
  // Writes value to the port. Raises EPortError when the port cannot be written.
  virtual void PortOut(uint16_t port, uint8_t value) = 0;
};

// Every port is a byte in memory, 0 until written; SetRaw puts what the hardware would show.
class FakePortIO : public PortIO {
 public:
  uint8_t PortIn(uint16_t port) override;
  void PortOut(uint16_t port, uint8_t value) override;
  void SetRaw(uint16_t port, uint8_t value) { ports_[port] = value; }
  uint8_t Raw(uint16_t port) const;
  int WriteCount() const { return writes_; }

 private:
  std::map<uint16_t, uint8_t> ports_;
  int writes_ = 0;
};

// The Linux parallel-port device (default "/dev/parport0"), opened and claimed on the first
// access and released on destruction. Ports 888, 889 and 890 map onto the data, status and
// control registers; any other port raises EPortError.
class PpdevPortIO : public PortIO {
 public:
  explicit PpdevPortIO(std::string device = "/dev/parport0");
  ~PpdevPortIO() override;
  PpdevPortIO(const PpdevPortIO&) = delete;
  PpdevPortIO& operator=(const PpdevPortIO&) = delete;

  uint8_t PortIn(uint16_t port) override;
  void PortOut(uint16_t port, uint8_t value) override;
  const std::string& Device() const { return device_; }

 private:
  void Open();  // raises EPortError naming the device and the reason
  [[noreturn]] void Fail(std::string_view what, int error) const;

  std::string device_;
  int fd_ = -1;
  bool claimed_ = false;
};

// The back-end a configuration text names: "" or "fake" the fake, "ppdev" the first parallel
// port device, "ppdev:PATH" the device at PATH. Anything else raises EPortError.
std::unique_ptr<PortIO> CreatePortIO(std::string_view config);

}  // namespace kv
