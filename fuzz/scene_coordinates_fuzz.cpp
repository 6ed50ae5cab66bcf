// Reads arbitrary bytes as the stored form of coordinates: any input ends in a read error with
// the value untouched, or a value that writes back to the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Streams.h"
#include "scene/GLMisc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const kv::scene::TVector start{1, 2, 3, 4};
  kv::scene::TGLCoordinates co(nullptr, start, kv::scene::csUnknown);
  kv::TStringStream in(bytes);
  kv::scene::TBinaryReader r(&in);
  bool flag = false;
  try {
    co.ReadData(r);
    // Read again by hand to learn whether a value was there.
    kv::TStringStream again(bytes);
    kv::scene::TBinaryReader r2(&again);
    r2.ReadInteger();
    flag = r2.ReadBoolean();
  } catch (const std::exception&) {
    if (std::memcmp(co.AsAddress(), &start, sizeof start) != 0) std::abort();
    return 0;
  }
  if (!flag) {
    if (std::memcmp(co.AsAddress(), &start, sizeof start) != 0) std::abort();
    return 0;
  }
  // A value was read: written back, its 16 bytes are the ones read.
  kv::TStringStream out;
  kv::scene::TBinaryWriter w(&out);
  co.WriteData(w);
  const std::string written = out.DataString();
  const std::size_t used = static_cast<std::size_t>(in.Position());
  if (used < 16 || written.compare(written.size() - 16, 16, bytes, used - 16, 16) != 0)
    std::abort();
  return 0;
}
