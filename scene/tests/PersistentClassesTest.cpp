// The archive format down to the byte, persistent objects through streams, strings and files,
// the object list archive by class name, data files and the stream factory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>

#include "platform/ByteWriter.h"
#include "scene/PersistentClasses.h"
#include "scene/VectorLists.h"

namespace kv::scene {
namespace {

using Bytes = std::vector<unsigned char>;

// Converts byte for byte in both directions, so expected archives can be written as byte lists and
// compared with the strings the archive routines produce and take.
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string FromBytes(const Bytes& b) { return std::string(b.begin(), b.end()); }
// Joins the parts in the given order; the expected archives below are built from tag and length
// bytes followed by Str runs of text.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes Str(const std::string& s) { return ToBytes(s); }

// A file name of this process's own: test programs of other builds may run at the same time.
std::string TempPath(const std::string& name) {
  // For example, the name "kv_scene_record.bin" in process 4242 becomes the temporary directory, a
  // slash, then "4242_kv_scene_record.bin".
  return testing::TempDir() + "/" + std::to_string(getpid()) + "_" + name;
}

template <typename F>
Bytes Written(F write) {
  // Runs the given write calls on a fresh binary writer over an empty string stream and returns
  // every byte the stream holds afterwards. The bytes are taken while the writer still exists.
  TStringStream s;
  TBinaryWriter w(&s);
  write(w);
  return ToBytes(s.DataString());
}

// A small archived record with a file signature, for the object-level routines.
class TTestRecord : public TPersistentObject {
 public:
  KV_PERSISTENT_OBJECT(TTestRecord)
  std::string Name;
  double Value = 0;
  bool Flag = false;
  // The signature is the first thing in the saved data (the expected bytes in
  // SaveLoadThroughStreamStringAndFile start with "TREC") and is checked before any field is read.
  std::string GetFileSignature() const override { return "TREC"; }
  // The order written here (base part, version 0, name, value, flag) is the order ReadFromFiler
  // reads back. Changing one without the other breaks loading.
  void WriteToFiler(TVirtualWriter* writer) const override {
    TPersistentObject::WriteToFiler(writer);
    writer->WriteInteger(0);
    writer->WriteString(Name);
    writer->WriteFloat(Value);
    writer->WriteBoolean(Flag);
  }
  void ReadFromFiler(TVirtualReader* reader) override {
    TPersistentObject::ReadFromFiler(reader);
    const int v = reader->ReadInteger();
    // Any version but 0 is refused with its number; UnknownVersionNamesTheClass expects
    // "TTestRecord : unknown archive version 5".
    if (v != 0) RaiseFilerException(v);
    Name = reader->ReadString();
    Value = reader->ReadFloat();
    Flag = reader->ReadBoolean();
  }
};

// Items with no signature, for lists.
class TTestItem : public TPersistentObject {
 public:
  KV_PERSISTENT_OBJECT(TTestItem)
  std::int32_t N = 0;
  // Only N is written, with no version before it. In DamagedArchivesAreRefused an item's data is
  // therefore just the integer {2, 7}, for N = 7.
  void WriteToFiler(TVirtualWriter* writer) const override { writer->WriteInteger(N); }
  void ReadFromFiler(TVirtualReader* reader) override { N = reader->ReadInteger(); }
};

// Derives from TPersistent but not TPersistentObject. A list archives such an item like a null
// entry and reads it back as nullptr.
class TForeign : public TPersistent {};

// Registers the name at static initialization, before any test runs. List archives that name
// "TTestItem" can then be read back, and ARegistrationScopeTakesItsNameOutAgain finds the name
// already taken.
const bool gRegistered = [] {
  RegisterClass("TTestItem", [] { return std::make_unique<TTestItem>(); });
  return true;
}();

// A registration scope takes its name out again; a name taken before stays its owner's.
TEST(ClassRegistryTest, ARegistrationScopeTakesItsNameOutAgain) {
  EXPECT_EQ(GetClass("TScopedItem"), nullptr);
  {
    TClassRegistration scoped("TScopedItem", [] { return std::make_unique<TTestItem>(); });
    EXPECT_TRUE(scoped.Registered());
    // Lookup ignores case: "tscopeditem" finds the scope's entry, and "TSCOPEDITEM" at the next
    // registration counts as the same name.
    ASSERT_NE(GetClass("tscopeditem"), nullptr);
    // Calls the registered factory. It makes a TTestItem, so the object's class name is
    // "TTestItem" even though it is registered as "TScopedItem".
    EXPECT_EQ((*GetClass("TScopedItem"))()->ClassName(), "TTestItem");
    TClassRegistration again("TSCOPEDITEM", [] { return nullptr; });
    // A second registration of a taken name fails. Its end, one line later, does not remove the
    // first scope's entry, which lasts until `scoped` ends.
    EXPECT_FALSE(again.Registered());
  }
  EXPECT_EQ(GetClass("TScopedItem"), nullptr);
  {
    // "TTestItem" was taken by gRegistered. This failed scope ends without removing that entry, so
    // the factory below still makes TTestItem objects.
    TClassRegistration taken("TTestItem", [] { return nullptr; });
    EXPECT_FALSE(taken.Registered());
  }
  ASSERT_NE(GetClass("TTestItem"), nullptr);
  EXPECT_EQ((*GetClass("TTestItem"))()->ClassName(), "TTestItem");
}

TEST(BinaryFilerTest, IntegersTakeTheShortestForm) {
  struct Case {
    std::int32_t value;
    Bytes bytes;
  };
  // Tag 2 holds one signed byte, tag 3 two bytes, tag 4 four bytes, each little-endian, and the
  // shortest form that fits is chosen. For example, -129 is 0xFF7F in 16 bits, so it is written as
  // 3, 0x7F, 0xFF.
  const Case cases[] = {
      {0, {2, 0}},
      {127, {2, 0x7F}},
      {-128, {2, 0x80}},
      {128, {3, 0x80, 0x00}},
      {-129, {3, 0x7F, 0xFF}},
      {32767, {3, 0xFF, 0x7F}},
      {-32768, {3, 0x00, 0x80}},
      {32768, {4, 0x00, 0x80, 0x00, 0x00}},
      {-32769, {4, 0xFF, 0x7F, 0xFF, 0xFF}},
      {std::numeric_limits<std::int32_t>::min(), {4, 0, 0, 0, 0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Written([&](TBinaryWriter& w) { w.WriteInteger(c.value); }), c.bytes);
    TMemoryStream s(FromBytes(c.bytes));
    TBinaryReader r(&s);
    EXPECT_EQ(r.ReadInteger(), c.value);
    // The stream position after the read equals the encoded size, so the reader takes exactly the
    // bytes of its form and no more.
    EXPECT_EQ(s.Position(), static_cast<std::int64_t>(c.bytes.size()));
  }
}

TEST(BinaryFilerTest, BooleansStringsFloatsAndListMarks) {
  // False and true each take a single tag byte (8 and 9), with no payload after it.
  EXPECT_EQ(Written([](TBinaryWriter& w) {
              w.WriteBoolean(false);
              w.WriteBoolean(true);
            }),
            (Bytes{8, 9}));
  // List begin is tag 1 and list end is 0. An empty list is just these two bytes.
  EXPECT_EQ(Written([](TBinaryWriter& w) {
              w.WriteListBegin();
              w.WriteListEnd();
            }),
            (Bytes{1, 0}));
  EXPECT_EQ(Written([](TBinaryWriter& w) { w.WriteString(""); }), (Bytes{6, 0}));
  EXPECT_EQ(Written([](TBinaryWriter& w) { w.WriteString("ab"); }), (Bytes{6, 2, 'a', 'b'}));
  // A string of up to 255 bytes takes tag 6 and a one-byte length. 256 bytes needs tag 12 with a
  // four-byte little-endian length, so 256 becomes 0, 1, 0, 0.
  const std::string s255(255, 'x'), s256(256, 'y');
  EXPECT_EQ(Written([&](TBinaryWriter& w) { w.WriteString(s255); }), Cat({{6, 255}, Str(s255)}));
  EXPECT_EQ(Written([&](TBinaryWriter& w) { w.WriteString(s256); }),
            Cat({{12, 0, 1, 0, 0}, Str(s256)}));

  struct FloatCase {
    double value;
    Bytes bytes;
  };
  // Tag 5 is followed by ten bytes: an eight-byte little-endian mantissa, then a two-byte
  // little-endian sign and exponent, the same layout that
  // ExtendedFloatsReadAsTheProcessorConvertsThem builds by hand.
  const FloatCase floats[] = {
      {1.0, {5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {-2.5, {5, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0xC0}},
      {0.0, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {-0.0, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
      {std::numeric_limits<double>::infinity(), {5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
      {std::numeric_limits<double>::denorm_min(), {5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xCD, 0x3B}},
  };
  for (const FloatCase& c : floats) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Written([&](TBinaryWriter& w) { w.WriteFloat(c.value); }), c.bytes);
    TMemoryStream s(FromBytes(c.bytes));
    TBinaryReader r(&s);
    const double back = r.ReadFloat();
    EXPECT_EQ(back, c.value);
    // signbit is checked as well because -0.0 == 0.0. Only the sign tells whether the zero's sign
    // survived the round trip.
    EXPECT_EQ(std::signbit(back), std::signbit(c.value));
  }
  // Only NaN-ness is checked, since a NaN never compares equal, even to itself. The writer is a
  // temporary that ends with its statement. The position is reset to 0 because writing left it at
  // the end of the stream.
  TMemoryStream nan;
  TBinaryWriter(&nan).WriteFloat(std::numeric_limits<double>::quiet_NaN());
  TBinaryReader nr(&nan);
  nan.SetPosition(0);
  EXPECT_TRUE(std::isnan(nr.ReadFloat()));

  // Everything reads back in order.
  TMemoryStream all;
  {
    // The writer is scoped so that it has ended before the same stream is rewound and read.
    TBinaryWriter w(&all);
    w.WriteListBegin();
    w.WriteString(s256);
    w.WriteBoolean(true);
    w.WriteFloat(0.1);
    w.WriteListEnd();
  }
  all.SetPosition(0);
  TBinaryReader r(&all);
  r.ReadListBegin();
  // EndOfList peeks at the next tag without consuming it. It is false before the string and true
  // only once the end mark is next.
  EXPECT_FALSE(r.EndOfList());
  EXPECT_EQ(r.ReadString(), s256);
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_EQ(r.ReadFloat(), 0.1);
  EXPECT_TRUE(r.EndOfList());
  r.ReadListEnd();
}

#if defined(__x86_64__) || defined(__i386__)
// On x86 the 80-bit extended format is the processor's long double: every float read must be
// its conversion to double, rounded once, in the subnormal range of doubles as elsewhere.
TEST(BinaryFilerTest, ExtendedFloatsReadAsTheProcessorConvertsThem) {
  // Holds only where long double has a 64-bit mantissa, the extended type. Copying the ten
  // archived bytes into one then yields the value the processor itself would convert.
  static_assert(std::numeric_limits<long double>::digits == 64);
  // A fixed seed makes the 20000 cases the same on every run, so a failure can be reproduced.
  std::mt19937_64 rng(12);
  // Builds an eleven-byte archived float by hand (tag, mantissa, sign and exponent), reads it, and
  // compares the bit pattern of the result with the hardware's conversion of the same ten bytes.
  // Comparing bits catches the sign of zero and any rounding of a single ulp. Any two NaNs count
  // as a match.
  auto check = [](std::uint64_t mantissa, int signAndExponent) {
    unsigned char raw[11];
    raw[0] = vaExtended;
    StoreU64LE(raw + 1, mantissa);
    StoreU16LE(raw + 9, static_cast<std::uint16_t>(signAndExponent));
    long double hardware = 0;
    // Only ten bytes are copied. The rest of the long double's storage stays zero from its
    // initialization.
    std::memcpy(&hardware, raw + 1, 10);
    TStringStream in(std::string(reinterpret_cast<const char*>(raw), 11));
    TBinaryReader r(&in);
    const double got = r.ReadFloat();
    const double expected = static_cast<double>(hardware);
    std::uint64_t g, e;
    std::memcpy(&g, &got, 8);
    std::memcpy(&e, &expected, 8);
    return g == e || (std::isnan(got) && std::isnan(expected));
  };
  int wrong = 0;
  for (int k = 0; k < 20000; ++k) {
    // The integer bit set (what a writer produces), or a denormal extended with exponent 0.
    std::uint64_t mantissa = rng();
    int exponent;
    switch (k % 4) {
      case 0:  // the subnormal range of doubles and just around it
        // The extended exponent bias is 16383, so this gives 2^-1080 through 2^-1011. That covers
        // the double subnormals, 2^-1074 to below 2^-1022, and a margin on either side.
        exponent = 16383 - 1080 + static_cast<int>(rng() % 70);
        break;
      case 1:  // anywhere a double reaches, and past both ends
        // Gives 2^-1200 through 2^1249. This runs past the smallest subnormal, so results flush to
        // zero, and past 2^1023, so results overflow to infinity.
        exponent = 16383 - 1200 + static_cast<int>(rng() % 2450);
        break;
      case 2:  // halfway cases: 11 low bits of exactly one half, in and below the normal range
        // A double keeps 53 of the 64 mantissa bits. In the normal range, the dropped low 11 bits
        // set to 0x400 are exactly half a double ulp, so the result depends on ties-to-even.
        mantissa = (mantissa & ~std::uint64_t(0x7FF)) | 0x400;
        exponent = 16383 - 1080 + static_cast<int>(rng() % 100);
        break;
      default:
        // Gives 0 through 32766. The all-ones exponent 32767, for infinities and NaNs, is never
        // drawn.
        exponent = static_cast<int>(rng() % 32767);
        break;
    }
    // A nonzero exponent gets the explicit integer bit, as a writer sets it. Exponent 0 gets it
    // cleared, making an extended denormal.
    if (exponent != 0)
      mantissa |= std::uint64_t(1) << 63;
    else
      mantissa &= ~(std::uint64_t(1) << 63);
    // Odd k sets the sign bit, so every range is tried with both signs.
    if (!check(mantissa, exponent | (k & 1 ? 0x8000 : 0))) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  // Exactly half the smallest subnormal ties to even (zero); a hair above rounds up.
  EXPECT_TRUE(check(std::uint64_t(1) << 63, 16383 - 1075));
  // The lowest mantissa bit puts the value a hair above the half, so it must round up to 2^-1074.
  EXPECT_TRUE(check((std::uint64_t(1) << 63) | 1, 16383 - 1075));
  // The mantissa 3 << 62 is 1.5, so the value is 0.75 × 2^-1074, above the half, and it rounds up
  // to 2^-1074.
  EXPECT_TRUE(check(std::uint64_t(3) << 62, 16383 - 1075));
  // Rounding up into the normal range, and past the largest double.
  EXPECT_TRUE(check(~std::uint64_t(0), 16383 - 1023));
  // The same mantissa at 2^1023 is just below 2^1024. Rounding carries it past the largest double,
  // to infinity.
  EXPECT_TRUE(check(~std::uint64_t(0), 16383 + 1023));
}
#endif

TEST(BinaryFilerTest, WrongTagsAndShortReads) {
  // Each case's memory stream is made before its reader and outlives it within the loop body.
  auto reader = [](Bytes b) { return std::make_unique<TMemoryStream>(FromBytes(b)); };
  struct Case {
    const char* name;
    Bytes bytes;
    std::function<void(TBinaryReader&)> read;
    std::string message;
  };
  // A tag of the wrong kind gives "read type error". Data that ends early gives "Stream read
  // error", even when a length field of 0x7FFFFFFF or 0xFFFFFFFF claims far more bytes than the
  // stream holds.
  const Case cases[] = {
      {"boolean from an integer",
       {2, 1},
       [](TBinaryReader& r) { r.ReadBoolean(); },
       "TBinaryReader, read type error"},
      {"integer from a string",
       {6, 0},
       [](TBinaryReader& r) { r.ReadInteger(); },
       "TBinaryReader, read type error"},
      {"float from an integer",
       {2, 1},
       [](TBinaryReader& r) { r.ReadFloat(); },
       "TBinaryReader, read type error"},
      {"list end from a list begin",
       {1},
       [](TBinaryReader& r) { r.ReadListEnd(); },
       "TBinaryReader, read type error"},
      {"nothing at all", {}, [](TBinaryReader& r) { r.ReadInteger(); }, "Stream read error"},
      {"cut integer", {4, 1, 2}, [](TBinaryReader& r) { r.ReadInteger(); }, "Stream read error"},
      {"string longer than the stream",
       {6, 5, 'a'},
       [](TBinaryReader& r) { r.ReadString(); },
       "Stream read error"},
      {"huge long string",
       {12, 0xFF, 0xFF, 0xFF, 0x7F},
       [](TBinaryReader& r) { r.ReadString(); },
       "Stream read error"},
      {"huge wide string",
       {18, 0xFF, 0xFF, 0xFF, 0xFF},
       [](TBinaryReader& r) { r.ReadString(); },
       "Stream read error"},
      {"cut float", {5, 0, 0}, [](TBinaryReader& r) { r.ReadFloat(); }, "Stream read error"},
      {"peek at the end", {}, [](TBinaryReader& r) { r.NextValue(); }, "Stream read error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = reader(c.bytes);
    TBinaryReader r(s.get());
    try {
      c.read(r);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(BinaryFilerTest, WideAndUtf8StringsDecodeToCodePage1256) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string text;
  };
  // Tag 18 is UTF-16 with a four-byte count of code units, and tag 20 is UTF-8 with a four-byte
  // count of bytes. Characters with no cp1256 form, and malformed sequences, each become '?'.
  const Case cases[] = {
      // "سلام" in UTF-16 and UTF-8; cp1256: D3 E1 C7 E3.
      {"utf16 arabic",
       {18, 4, 0, 0, 0, 0x33, 0x06, 0x44, 0x06, 0x27, 0x06, 0x45, 0x06},
       "\xD3\xE1\xC7\xE3"},
      {"utf8 arabic",
       {20, 8, 0, 0, 0, 0xD8, 0xB3, 0xD9, 0x84, 0xD8, 0xA7, 0xD9, 0x85},
       "\xD3\xE1\xC7\xE3"},
      {"utf16 surrogate pair has no cp1256 form",
       {18, 3, 0, 0, 0, 'a', 0, 0x3D, 0xD8, 0x00, 0xDE},
       "a?"},
      {"utf16 lone surrogate", {18, 2, 0, 0, 0, 0x00, 0xDC, 'b', 0}, "?b"},
      {"utf8 malformed", {20, 3, 0, 0, 0, 0xC3, 'x', 0xFF}, "?x?"},
      // The length bounds the decoding: the lead byte's continuation lies beyond it.
      {"utf8 cut by its length", {20, 2, 0, 0, 0, 'z', 0xD8, 0xB3, 0x00}, "z?"},
      {"empty utf8", {20, 0, 0, 0, 0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream s(FromBytes(c.bytes));
    TBinaryReader r(&s);
    EXPECT_EQ(r.ReadString(), c.text);
  }
}

TEST(PersistentObjectTest, SaveLoadThroughStreamStringAndFile) {
  TTestRecord rec;
  rec.Name = "arm";
  rec.Value = 2.5;
  rec.Flag = true;
  // The saved data is the signature, version 0 ({2, 0}), the string "arm" (tag 6, length 3), 2.5
  // as an extended float, and then true (9), in WriteToFiler's order.
  const std::string data = rec.SaveToString();
  EXPECT_EQ(ToBytes(data), Cat({Str("TREC"),
                                {2, 0, 6, 3, 'a', 'r', 'm'},
                                {5, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0x40},
                                {9}}));
  TTestRecord back;
  back.LoadFromString(data);
  EXPECT_EQ(back.Name, "arm");
  EXPECT_EQ(back.Value, 2.5);
  EXPECT_TRUE(back.Flag);

  // The clone has the dynamic type of the source, so the cast succeeds and the fields come across.
  std::unique_ptr<TPersistentObject> clone(rec.CreateClone());
  auto* c = dynamic_cast<TTestRecord*>(clone.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Name, "arm");
  TTestRecord assigned;
  assigned.Assign(&rec);
  EXPECT_EQ(assigned.Value, 2.5);
  TTestItem other;
  // Assign from an object of another class is refused with EConvertError, not done by partial
  // copy.
  EXPECT_THROW(assigned.Assign(&other), EConvertError);

  const std::string path = TempPath("kv_scene_record.bin");
  rec.SaveToFile(path);
  TTestRecord fromFile;
  fromFile.LoadFromFile(path);
  EXPECT_EQ(fromFile.Name, "arm");
  std::remove(path.c_str());
}

TEST(PersistentObjectTest, SignatureIsCheckedBeforeReading) {
  std::string data = TTestRecord().SaveToString();
  // Index 3 is the fourth signature character, which turns "TREC" into "TREX".
  data[3] = 'X';  // "TREX"
  TTestRecord rec;
  rec.Name = "kept";
  try {
    rec.LoadFromString(data);
    FAIL() << "no error";
  } catch (const EInvalidFileSignature& e) {
    EXPECT_STREQ(e.what(), "Invalid file signature");
  }
  // Name keeps its old value, which shows the signature is checked before any field is read.
  EXPECT_EQ(rec.Name, "kept");
  // Data shorter than the four-character signature is refused the same way, not as a short read.
  EXPECT_THROW(rec.LoadFromString("TR"), EInvalidFileSignature);
}

TEST(PersistentObjectTest, UnknownVersionNamesTheClass) {
  TTestRecord rec;
  try {
    // After the signature comes "\x02\x05", an integer in its one-byte form with value 5, read as
    // the version.
    rec.LoadFromString("TREC\x02\x05");
    FAIL() << "no error";
  } catch (const EFilerException& e) {
    EXPECT_STREQ(e.what(), "TTestRecord : unknown archive version 5");
  }
}

TEST(PersistentObjectListTest, MixedClassesArchiveByNameDownToTheByte) {
  auto* a = new TAffineVectorList;
  a->Add({1, 2, 3});
  auto* s = new TSingleList;
  s->Add(0.5f);
  auto* a2 = new TAffineVectorList;
  TForeign foreign;
  // This list does not own its items. The test frees a, s and a2 itself and Cleans the lists it
  // loads.
  TPersistentObjectList list;
  list.Add(a);
  list.Add(s);
  list.Add(a2);
  list.Add(&foreign);
  list.Add(nullptr);

  // Each item's class name is written only the first time that class appears in the list. Later
  // items of that class carry the index of their class among the names met so far, so a2 is
  // written as index 0.
  const Bytes expected = Cat({
      {2, 0, 1},
      {6, 17},
      Str("TAffineVectorList"),
      {2, 0, 2, 1, 2, 12, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 2, 0},
      {6, 11},
      Str("TSingleList"),
      {2, 0, 2, 1, 2, 4, 0, 0, 0, 0x3F},
      {2, 0},  // the class met first, by index
      {2, 0, 2, 0, 2, 12, 2, 0},
      {8, 2, 0},  // a foreign item: its address is not stored
      {8, 2, 0},  // nil
      {0},
  });
  const std::string data = list.SaveToString();
  EXPECT_EQ(ToBytes(data), expected);

  TPersistentObjectList back;
  std::vector<TPersistentObject*> seen;
  TStringStream in(data);
  TBinaryReader r(&in);
  // The event is called once for each object created while reading: three times here, and not for
  // the foreign or null entries.
  back.ReadFromFilerWithEvent(&r, [&](TPersistentObject* o) { seen.push_back(o); });
  ASSERT_EQ(back.Count(), 5);
  EXPECT_EQ(seen.size(), 3u);
  auto* ra = dynamic_cast<TAffineVectorList*>(back[0]);
  auto* rs = dynamic_cast<TSingleList*>(back[1]);
  auto* ra2 = dynamic_cast<TAffineVectorList*>(back[2]);
  ASSERT_TRUE(ra && rs && ra2);
  EXPECT_TRUE(AffineVectorEquals(ra->Get(0), {1, 2, 3}));
  EXPECT_EQ(rs->Get(0), 0.5f);
  EXPECT_EQ(ra2->Count(), 0);
  EXPECT_EQ(back[3], nullptr);
  EXPECT_EQ(back[4], nullptr);
  // A list nested in a list, found by its own registered name.
  TPersistentObjectList outer;
  outer.Add(&back);
  TPersistentObjectList outerBack;
  outerBack.LoadFromString(outer.SaveToString());
  ASSERT_EQ(outerBack.Count(), 1);
  auto* inner = dynamic_cast<TPersistentObjectList*>(outerBack[0]);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Count(), 5);
  // The inner list is cleaned before outerBack, the list that holds it, so that its items are
  // freed before outerBack frees the inner list itself.
  inner->Clean();
  outerBack.Clean();
  back.Clean();
  delete a;
  delete s;
  delete a2;
}

TEST(PersistentObjectListTest, DamagedArchivesAreRefused) {
  // One valid item: the class name "TTestItem" as a short string, then its N, 7. Every case except
  // one places it after the version 0 and list begin bytes {2, 0, 1}.
  const Bytes item = Cat({{6, 9}, Str("TTestItem"), {2, 7}});
  struct Case {
    const char* name;
    Bytes bytes;
    std::string message;
  };
  // An index must refer to a class already named in this list. Index 0 with no class met, index 1
  // with one class met, and 0xFF, which is -1, are all refused. So is any tag other than a name or
  // an index where an item starts.
  const Case cases[] = {
      {"index before any class", {2, 0, 1, 2, 0, 2, 7, 0}, "Broken ObjectList archive"},
      {"index past the classes met", Cat({{2, 0, 1}, item, {2, 1, 2, 7, 0}}),
       "Broken ObjectList archive"},
      {"negative index", Cat({{2, 0, 1}, item, {2, 0xFF, 2, 7, 0}}), "Broken ObjectList archive"},
      {"float where an item starts",
       {2, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "Broken ObjectList archive"},
      {"unregistered class", Cat({{2, 0, 1, 6, 5}, Str("TNope"), {0}}), "Class TNope not found"},
      {"version 1", {2, 1, 1, 0}, "TPersistentObjectList : unknown archive version 1"},
      {"missing end", Cat({{2, 0, 1}, item}), "Stream read error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPersistentObjectList list;
    try {
      list.LoadFromString(FromBytes(c.bytes));
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Runs after every failed load, since the list may hold the items it read before the damage.
    list.Clean();
  }
  // What was read before the damage stays.
  TPersistentObjectList list;
  // After one good item, {2, 3} is an index of 3 with only one class met. The load throws, but the
  // first item stays in the list.
  EXPECT_THROW(list.LoadFromString(FromBytes(Cat({{2, 0, 1}, item, {2, 3}}))), Exception);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(static_cast<TTestItem*>(list[0])->N, 7);
  list.Clean();
}

// Lists never free their items: a loaded tree of lists is freed from the leaves up.
void FreeTree(TPersistentObjectList* list) {
  // Recurses before Clean, so a nested list's items are freed before the list holding that nested
  // list is cleaned. The dynamic_cast yields null for null entries and for non-list items, which
  // are not recursed into.
  for (int i = 0; i < list->Count(); ++i)
    if (auto* inner = dynamic_cast<TPersistentObjectList*>(list->Get(i))) FreeTree(inner);
  list->Clean();
}

TEST(PersistentObjectListTest, DeepNestingIsBounded) {
  // Each level: version, list begin, then one nested list by name (class tables are per list).
  const Bytes level = Cat({{2, 0, 1, 6, 21}, Str("TPersistentObjectList")});
  Bytes b;
  for (int i = 0; i < 10000; ++i) b.insert(b.end(), level.begin(), level.end());
  TPersistentObjectList list;
  EXPECT_THROW(list.LoadFromString(FromBytes(b)), EFilerException);
  // The levels read before the limit stay, reachable from the top.
  int depth = 0;
  // Walks down the chain of one-item lists. Each level that holds a nested list adds one, and the
  // result must equal the reader's nesting limit.
  for (TPersistentObjectList* l = &list; l->Count() == 1;
       l = static_cast<TPersistentObjectList*>(l->Get(0)))
    ++depth;
  EXPECT_EQ(depth, TVirtualReader::kMaxNesting);
  FreeTree(&list);
}

TEST(PersistentObjectListTest, ListOperations) {
  TTestItem items[20];
  TPersistentObjectList list;
  // Add returns the new item's index. After 17 items the capacity is 32.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(list.Add(&items[i]), i);
  EXPECT_EQ(list.Capacity(), 32);
  list.Insert(0, &items[18]);
  EXPECT_EQ(list[0], &items[18]);
  EXPECT_EQ(list[1], &items[0]);
  // Remove returns the index the item was at, or -1 when the item is not in the list. This list
  // has no owner of its items, so nothing is freed.
  EXPECT_EQ(list.Remove(&items[0]), 1);
  EXPECT_EQ(list.Remove(&items[19]), -1);
  EXPECT_EQ(list.IndexOf(&items[16]), 16);
  list.Delete(0);
  EXPECT_EQ(list[0], &items[1]);
  EXPECT_EQ(list.Count(), 16);
  // With 16 items the last valid index is 15, so Delete(16) is refused, as is Insert at -1.
  EXPECT_THROW(list.Delete(16), EListError);
  EXPECT_THROW(list.Insert(-1, nullptr), EListError);
  // A capacity below the count cuts the count down to 4. SetCount beyond the count fills the new
  // entries with nullptr.
  list.SetCapacity(4);
  EXPECT_EQ(list.Count(), 4);
  list.SetCount(6);
  EXPECT_EQ(list[5], nullptr);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 0);
  try {
    list.Error();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Invalid list index");
  }
}

// A growth step of 0 or below grows the capacity one slot at a time, so four additions leave the
// capacity at exactly 4. Insert at index 2, which equals the count, appends.
TEST(PersistentObjectListTest, GrowthStepBelowOneGrowsByOne) {
  TTestItem items[4];
  for (int step : {0, -1}) {
    SCOPED_TRACE(step);
    TPersistentObjectList list;
    list.SetGrowthDelta(step);
    list.Add(&items[0]);
    list.Insert(0, &items[1]);
    list.Insert(2, &items[2]);
    list.Add(&items[3]);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Capacity(), 4);
    EXPECT_EQ(list[0], &items[1]);
    EXPECT_EQ(list[3], &items[3]);
  }
}

// Items that count themselves, and may remove themselves from a list when freed.
class TCountedItem : public TTestItem {
 public:
  // alive_ counts the instances that exist. removeFrom_ makes the destructor call Remove on that
  // list while the list is still freeing the item.
  static inline int alive_ = 0;
  TCountedItem() { ++alive_; }
  ~TCountedItem() override {
    --alive_;
    if (removeFrom_) removeFrom_->Remove(this);
  }
  TPersistentObjectList* removeFrom_ = nullptr;
};

TEST(PersistentObjectListTest, AnOwningListFreesWhatLeavesIt) {
  TCountedItem::alive_ = 0;
  {
    // Trace: 6 are added. Delete frees one, leaving 5, and Remove frees another, leaving 4.
    // Extract hands one out without freeing it. Two more are added, making 6 alive, and
    // SetCount(3) frees two, back to 4. SetCapacity(2) frees one more, leaving 3.
    TPersistentObjectList list(TItemOwnership::Owned);
    EXPECT_TRUE(list.OwnsItems());
    for (int i = 0; i < 6; ++i) list.Add(new TCountedItem);
    list.Delete(0);
    EXPECT_EQ(TCountedItem::alive_, 5);
    EXPECT_EQ(list.Remove(list[0]), 0);
    EXPECT_EQ(TCountedItem::alive_, 4);
    std::unique_ptr<TPersistent> kept = list.Extract(0);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(TCountedItem::alive_, 4);
    list.Add(new TCountedItem);
    list.Add(new TCountedItem);
    list.SetCount(3);
    EXPECT_EQ(TCountedItem::alive_, 4);  // three listed, one extracted
    list.SetCapacity(2);
    EXPECT_EQ(TCountedItem::alive_, 3);
    // An item that takes itself out of the list while being freed is freed once.
    auto* self = new TCountedItem;
    self->removeFrom_ = &list;
    list.Add(self);
    // self's destructor calls Remove on the list while Delete is freeing it. alive_ going back to
    // 3 shows it was freed exactly once.
    list.Delete(list.IndexOf(self));
    EXPECT_EQ(TCountedItem::alive_, 3);
    auto* last = new TCountedItem;
    last->removeFrom_ = &list;
    list.Add(last);
    EXPECT_EQ(TCountedItem::alive_, 4);
  }
  // `kept` ends before the list, and the list's end frees its remaining items, including `last`,
  // whose destructor removes itself while the list is being destroyed.
  EXPECT_EQ(TCountedItem::alive_, 0);

  TPersistentObjectList borrowing;
  EXPECT_FALSE(borrowing.OwnsItems());
  TCountedItem local;
  borrowing.Add(&local);
  // A borrowing list's Delete frees nothing, so `local` is still counted. Extract is refused
  // because such a list has no ownership to hand over.
  borrowing.Delete(0);
  EXPECT_EQ(TCountedItem::alive_, 1);
  borrowing.Add(&local);
  EXPECT_THROW(borrowing.Extract(0), EAssertionFailed);
}

TEST(PersistentObjectListTest, AnOwningListOwnsTheTreeItReads) {
  // Two levels of nested lists, written from borrowed items.
  TTestItem a, b;
  a.N = 1;
  b.N = 2;
  TPersistentObjectList inner, middle, top;
  inner.Add(&a);
  inner.Add(&b);
  middle.Add(&inner);
  // `a` appears twice in the tree. Each appearance is written as its own archived item.
  middle.Add(&a);
  top.Add(&middle);
  const std::string data = top.SaveToString();

  TPersistentObjectList back(TItemOwnership::Owned);
  back.LoadFromString(data);
  ASSERT_EQ(back.Count(), 1);
  auto* m = dynamic_cast<TPersistentObjectList*>(back[0]);
  ASSERT_NE(m, nullptr);
  // A list read by an owning list is created owning at every level, so freeing `back` frees the
  // whole tree.
  EXPECT_TRUE(m->OwnsItems());
  auto* i = dynamic_cast<TPersistentObjectList*>(m->Get(0));
  ASSERT_NE(i, nullptr);
  EXPECT_TRUE(i->OwnsItems());
  EXPECT_EQ(static_cast<TTestItem*>(i->Get(1))->N, 2);
  // Saving the loaded tree reproduces the original bytes exactly.
  EXPECT_EQ(back.SaveToString(), data);
  // A clone of an owning list owns its copy.
  std::unique_ptr<TPersistentObject> clone = back.CreateClone();
  EXPECT_TRUE(static_cast<TPersistentObjectList*>(clone.get())->OwnsItems());
  EXPECT_EQ(clone->SaveToString(), data);

  // Damaged at every length: what was read before the damage is freed with the list (the
  // leak checker of the test build reports anything lost).
  for (std::size_t cut = 0; cut < data.size(); ++cut) {
    TPersistentObjectList partial(TItemOwnership::Owned);
    EXPECT_THROW(partial.LoadFromString(data.substr(0, cut)), Exception);
  }
}

class TTestData : public TDataFile {
 public:
  using TDataFile::TDataFile;
  std::string ClassName() const override { return "TTestData"; }
  std::unique_ptr<TDataFile> NewInstance(TPersistent* owner) const override {
    return std::make_unique<TTestData>(owner);
  }
  void LoadFromStream(TStream* stream) override {
    // Sizes Text to the whole stream and then reads exactly that many bytes.
    Text.assign(static_cast<std::size_t>(stream->Size()), '\0');
    stream->ReadBuffer(Text.data(), Text.size());
  }
  std::string Text;
};

TEST(DataFileTest, LoadSaveAndCopies) {
  const std::string dir = TempPath("kv_scene_data");
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/kv_scene_data.txt";
  { std::ofstream(path) << "mesh"; }
  TForeign owner;
  TTestData data(&owner);
  data.LoadFromFile(path);
  EXPECT_EQ(data.Text, "mesh");
  // ResourceName holds the file name without its directory.
  EXPECT_EQ(data.ResourceName, "kv_scene_data.txt");
  EXPECT_EQ(data.GetOwner(), &owner);
  try {
    // TTestData has no export, so SaveToFile raises the assertion whose message names the class
    // and the stream type.
    data.SaveToFile(path);
    FAIL() << "no error";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(),
                 "Export for TTestData to TFileStream not available. (ApplicationFileIO)");
  }
  data.LoadFromFile(path);  // the failed export left the file as it was
  EXPECT_EQ(data.Text, "mesh");
  std::unique_ptr<TDataFile> copy(data.CreateCopy(nullptr));
  EXPECT_EQ(copy->ClassName(), "TTestData");
  EXPECT_EQ(copy->GetOwner(), nullptr);
  // With a null source, the copy function returns null, not a copy.
  EXPECT_EQ(CreateDataFileCopy(nullptr, &owner), nullptr);
  std::filesystem::remove_all(dir);
}

TEST(StreamFactoryTest, ModesHooksAndMissingFiles) {
  const std::string path = TempPath("kv_scene_factory.bin");
  std::remove(path.c_str());
  EXPECT_FALSE(FileStreamExists(path));
  try {
    // The default factory, with no hooks or component alive, refuses a missing file with its
    // quoted path in the message.
    CreateFileStream(path, fmOpenRead);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "File not found: \"" + path + "\"");
  }
  { CreateFileStream(path, fmCreate)->WriteBuffer("abc", 3); }
  EXPECT_TRUE(FileStreamExists(path));
  // Without a mode the file is opened for reading, and it holds the three bytes written with
  // fmCreate.
  EXPECT_EQ(CreateFileStream(path)->Size(), 3);
  EXPECT_FALSE(ApplicationFileIODefined());

  {
    TApplicationFileIO io;
    // The component counts as defined as soon as it exists, before any of its hooks is set.
    EXPECT_TRUE(ApplicationFileIODefined());
    io.OnFileStream = [](const std::string& name, std::uint16_t) {
      return std::make_unique<TMemoryStream>(name == "virtual" ? std::string("12345")
                                                               : std::string());
    };
    io.OnFileStreamExists = [](const std::string& name) { return name == "virtual"; };
    EXPECT_EQ(CreateFileStream("virtual")->Size(), 5);
    EXPECT_TRUE(FileStreamExists("virtual"));
    // The component's exists hook answers for every name, so a file that is on disk is reported
    // missing.
    EXPECT_FALSE(FileStreamExists(path));
  }
  EXPECT_FALSE(ApplicationFileIODefined());

  // The creation hook alone already receives what is saved.
  std::string saved;
  // Records the name and whether the mode was fmCreate, and returns a one-byte stream whatever the
  // name.
  const TAFIOCreateFileStream create = [&saved](const std::string& name, std::uint16_t mode) {
    saved = name + (mode == fmCreate ? " created" : " opened");
    return std::make_unique<TMemoryStream>("z");
  };
  {
    TAFIOHooks createOnly(create);
    EXPECT_FALSE(ApplicationFileIODefined());  // both plain hooks are needed
    std::remove(path.c_str());
    TTestRecord rec;
    // The save goes through the creation hook. Nothing is written to disk, so the file removed
    // just before stays missing.
    rec.SaveToFile(path);
    EXPECT_EQ(saved, path + " created");
    EXPECT_FALSE(FileStreamExists(path));
    {
      TAFIOHooks both(create, [](const std::string&) { return true; });
      EXPECT_TRUE(ApplicationFileIODefined());
      EXPECT_EQ(CreateFileStream("/no/such/file")->Size(), 1);
      EXPECT_TRUE(FileStreamExists("/no/such/file"));
    }
    // The hooks before come back with their scope's end.
    EXPECT_FALSE(ApplicationFileIODefined());
    EXPECT_FALSE(FileStreamExists("/no/such/file"));
    // The creation-only hooks are in force again, so creating still answers with the one-byte
    // stream. Existence falls back to the disk, which has no such file.
    EXPECT_EQ(CreateFileStream("/no/such/file")->Size(), 1);
  }
  EXPECT_FALSE(FileStreamExists(path));
  // With every scope ended, the factory looks on disk itself and refuses the missing file.
  EXPECT_THROW(CreateFileStream("/no/such/file"), Exception);
  {
    // A component inside another answers while it exists; the outer one again afterwards.
    TApplicationFileIO outer;
    outer.OnFileStreamExists = [](const std::string&) { return true; };
    {
      TApplicationFileIO inner;
      inner.OnFileStreamExists = [](const std::string&) { return false; };
      // Both components are alive and the inner one is newer, so its answer is the one used.
      EXPECT_FALSE(FileStreamExists("x"));
    }
    EXPECT_TRUE(FileStreamExists("x"));
  }
  EXPECT_FALSE(ApplicationFileIODefined());
  std::remove(path.c_str());
}

TEST(StreamFactoryTest, FailedSaveKeepsTheOldFile) {
  const std::string path = TempPath("kv_scene_keep.bin");
  TTestRecord rec;
  rec.Name = "first";
  rec.SaveToFile(path);
  // An archive that cannot be made (a string over the 32-bit length would be; here a
  // writer that fails) leaves the file untouched.
  struct TFailingWriter : TBinaryWriter {
    using TBinaryWriter::TBinaryWriter;
    // Boolean is the last field TTestRecord writes, so this fails only after the name and value
    // are already written. The file must still hold the earlier save.
    void WriteBoolean(bool) override { throw EWriteError("Stream write error"); }
  };
  rec.Name = "second";
  EXPECT_THROW(rec.SaveToFile(path,
                              [](TStream* s) -> std::unique_ptr<TVirtualWriter> {
                                return std::make_unique<TFailingWriter>(s);
                              }),
               EWriteError);
  TTestRecord back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.Name, "first");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kv::scene
