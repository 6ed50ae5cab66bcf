// Small utilities of the scene graph: whole files as strings, sizes rounded to powers of two
// (texture sizes), and a square-root ramp for byte intensities.
#pragma once

#include <cstdint>
#include <string>

namespace kv::scene {

// 1 for n < 2, else the smallest power of two >= n; n above 2^30 is an assertion failure.
int RoundUpToPowerOf2(int n);
// The bytes as they are, NUL included; the old file stays intact when writing fails (through
// the stream factory's hook instead, when one is set).
void SaveStringToFile(const std::string& fileName, const std::string& data);
// The whole file, or "" when it does not exist.
std::string LoadStringFromFile(const std::string& fileName);
// The size in bytes, or 0 when the file does not exist.
std::int64_t SizeOfFile(const std::string& fileName);
// 256 entries: entry i = trunc(sqrt(i / 255) * 255).
const std::uint8_t* GetSqrt255Array();

}  // namespace kv::scene
