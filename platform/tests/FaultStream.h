// A test stream over another that fails at its Nth read or write, so that a reader or a writer
// can be run over every N: each failure must reach the caller as a clear error, leak nothing
// and leave the data it was to replace whole. Header only, for the tests of every folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace kv {

inline constexpr const char* kInjectedReadError = "Stream read error (injected)";
inline constexpr const char* kInjectedWriteError = "Stream write error (injected)";

class TFaultStream : public TStream {
 public:
  // How the failing call fails: raising the stream's own error (EReadError / EWriteError, as a
  // failing disk does), or moving no byte (the data end early, the disk is full).
  enum TFault { fkRaise, fkShort };

  // failAt: the number (from 1) of the read or write call that fails; every later one fails
  // too. 0: none fails, which counts the calls a whole run makes (Calls).
  TFaultStream(TStream& inner, std::int64_t failAt, TFault fault = fkRaise)
      : inner_(inner), failAt_(failAt), fault_(fault) {}

  std::int64_t Read(void* buffer, std::int64_t count) override {
    if (Fails()) {
      if (fault_ == fkRaise) throw EReadError(kInjectedReadError);
      return 0;
    }
    return inner_.Read(buffer, count);
  }
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    if (Fails()) {
      if (fault_ == fkRaise) throw EWriteError(kInjectedWriteError);
      return 0;
    }
    return inner_.Write(buffer, count);
  }
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    return inner_.Seek(offset, origin);
  }
  void SetSize(std::int64_t size) override { inner_.SetSize(size); }
  std::int64_t Size() override { return inner_.Size(); }

  // The reads and writes asked so far, the failing ones included.
  std::int64_t Calls() const { return calls_; }
  // Whether a call has failed.
  bool Failed() const { return failAt_ > 0 && calls_ >= failAt_; }

 private:
  bool Fails() {
    ++calls_;
    return Failed();
  }

  TStream& inner_;
  std::int64_t failAt_;
  TFault fault_;
  std::int64_t calls_ = 0;
};

// Saves through an atomic file stream over file, the writes failing from the nth on for every n
// up to writes: each save must end in the write error and leave the file holding old whole.
template <typename Save>
void ExpectFailedSavesKeepTheFile(const std::string& file, std::int64_t writes,
                                  TFaultStream::TFault fault, std::string_view old, Save save) {
  for (std::int64_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE(::testing::Message() << "fault " << fault << " at write " << n);
    try {
      TAtomicFileStream out(file);
      TFaultStream failing(out, n, fault);
      save(failing);
      out.Commit();
      ADD_FAILURE() << "saved";
    } catch (const EWriteError& e) {
      EXPECT_EQ(std::string(e.what()),
                fault == TFaultStream::fkRaise ? kInjectedWriteError : "Stream write error");
    }
    TMemoryStream kept;
    kept.LoadFromFile(file);
    EXPECT_EQ(kept.View(), old);
  }
}

}  // namespace kv
