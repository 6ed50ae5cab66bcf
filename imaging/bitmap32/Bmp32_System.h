// Processor feature tests that choose the pixel routines' variants once, at start.
#pragma once

namespace kv::imaging {

// The multimedia extensions (64-bit integer registers).
bool HasMMX();
// The streaming extensions with 128-bit integer registers.
bool HasSSE2();
// The supplemental streaming extensions (byte shuffles among others).
bool HasSSSE3();

}  // namespace kv::imaging
