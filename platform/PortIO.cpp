// Port back-ends: the in-memory fake and the Linux ppdev device.
#include "platform/PortIO.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv {

// Reads go to the same map as writes and SetRaw, and are not counted.
uint8_t FakePortIO::PortIn(uint16_t port) { return Raw(port); }

void FakePortIO::PortOut(uint16_t port, uint8_t value) {
  // Every PortOut counts, even one that repeats the stored value, while SetRaw counts nothing.
  ports_[port] = value;
  ++writes_;
}

uint8_t FakePortIO::Raw(uint16_t port) const {
  const auto it = ports_.find(port);
  // A port never written or set reads as 0, without adding an entry to the map.
  return it == ports_.end() ? 0 : it->second;
}

PpdevPortIO::PpdevPortIO(std::string device) : device_(std::move(device)) {}

PpdevPortIO::~PpdevPortIO() {
  // fd_ stays -1 until Open succeeds, so a device that was never reached needs no release or
  // close.
  if (fd_ < 0) return;
  if (claimed_) ioctl(fd_, PPRELEASE);
  close(fd_);
}

void PpdevPortIO::Fail(std::string_view what, int error) const {
  // The text joins the device, the step and the system's reason, e.g. "Parallel port
  // /dev/parport0: cannot open: " followed by strerror's wording.
  throw EPortError("Parallel port " + device_ + ": " + std::string(what) + ": " +
                   std::strerror(error));
}

void PpdevPortIO::Open() {
  // Once the device is open and claimed, each later access skips straight to the ioctl.
  if (fd_ >= 0) return;
  const int fd = open(device_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) Fail("cannot open", errno);
  if (ioctl(fd, PPCLAIM) != 0) {
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    // Closing here keeps fd_ at -1, so the next access tries to open and claim again.
    close(fd);
    Fail("cannot claim", error);
  }
  fd_ = fd;
  claimed_ = true;
}

uint8_t PpdevPortIO::PortIn(uint16_t port) {
  Open();
  unsigned char value = 0;
  int request = 0;
  switch (port) {
    case kLptDataPort:
      request = PPRDATA;
      break;
    case kLptStatusPort:
      request = PPRSTATUS;
      break;
    case kLptControlPort:
      request = PPRCONTROL;
      break;
    default:
      // Fail never returns, so an ioctl with request 0 is never issued.
      Fail("no such port " + std::to_string(port), EINVAL);
  }
  if (ioctl(fd_, request, &value) != 0) Fail("cannot read", errno);
  return value;
}

void PpdevPortIO::PortOut(uint16_t port, uint8_t value) {
  Open();
  unsigned char byte = value;
  int request = 0;
  switch (port) {
    case kLptDataPort:
      request = PPWDATA;
      break;
    case kLptControlPort:
      request = PPWCONTROL;
      break;
    default:
      // The status register can be read but is not written through this back-end.
      Fail("cannot write port " + std::to_string(port), EINVAL);
  }
  if (ioctl(fd_, request, &byte) != 0) Fail("cannot write", errno);
}

std::unique_ptr<PortIO> CreatePortIO(std::string_view config) {
  // "ppdev:" with nothing after it fails the length check and is refused below as unknown.
  if (config.empty() || config == "fake") return std::make_unique<FakePortIO>();
  if (config == "ppdev") return std::make_unique<PpdevPortIO>();
  if (config.starts_with("ppdev:") && config.size() > 6)
    return std::make_unique<PpdevPortIO>(std::string(config.substr(6)));
  throw EPortError("Unknown parallel port back-end '" + std::string(config) + "'");
}

}  // namespace kv
