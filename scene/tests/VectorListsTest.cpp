// Typed vector lists: growth, zero fill, external blocks, vector operations, sorting and the
// archive form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "scene/VectorLists.h"

namespace kv::scene {
namespace {

// An empty list has no block. The first Add allocates the 16-item step, and the 17th item grows
// the block to 32.
TEST(VectorListsTest, GrowthByHalfOrTheStep) {
  TAffineVectorList l;
  EXPECT_EQ(l.Capacity(), 0);
  l.Add({1, 1, 1});
  EXPECT_EQ(l.Capacity(), 16);
  for (int i = 1; i < 16; ++i) l.Add({float(i), 0, 0});
  EXPECT_EQ(l.Capacity(), 16);
  EXPECT_EQ(l.Add({16, 0, 0}), 16);  // the 17th
  EXPECT_EQ(l.Capacity(), 32);

  TAffineVectorList t;
  // The count is set first and the capacity is then pinned to 16, so the triple starts with one
  // free slot. The list needs 18 slots, and a single growth step of 16 covers all three items.
  t.SetCount(15);
  t.SetCapacity(16);
  t.AddTriple({1, 0, 0}, {2, 0, 0}, {3, 0, 0});
  EXPECT_EQ(t.Capacity(), 32);
  EXPECT_EQ(t.Count(), 18);
  EXPECT_EQ(t[17].X, 3);

  // Five integers added as a pair and a triple still fit in the first 16-item block.
  TIntegerList ints;
  ints.AddPair(1, 2);
  ints.AddTriple(3, 4, 5);
  EXPECT_EQ(ints.Count(), 5);
  EXPECT_EQ(ints.Get(4), 5);
  EXPECT_EQ(ints.Capacity(), 16);

  // Adding an item of the list itself across a growth step copies it first.
  TVectorList v;
  // The list starts with exactly 16 items in a full block of 16, so the Add on the next line must
  // grow the block.
  for (int i = 0; i < 16; ++i) v.AddPointXYZ(float(i), 0, 0);
  v.Add(v[3]);
  // The W of 1 shows that the whole four-component item was carried across the growth, not only
  // its point coordinates.
  EXPECT_TRUE(VectorEquals(v[16], {3, 0, 0, 1}));

  // Past the step the block grows by half: a list filled one item at a time is copied a few
  // dozen times, not once every 16 items.
  TIntegerList many;
  std::vector<int> capacities;
  for (int i = 0; i < 1000000; ++i) {
    many.Add(i);
    if (capacities.empty() || capacities.back() != many.Capacity())
      capacities.push_back(many.Capacity());
  }
  // Traced: from 0 the step gives 16. At 16 half is 8, below the step, so the block becomes 32. At
  // 32 half equals the step, giving 48. After that half wins: 48+24=72, then 72+36=108.
  EXPECT_EQ(std::vector<int>(capacities.begin(), capacities.begin() + 5),
            (std::vector<int>{16, 32, 48, 72, 108}));
  // A fixed step of 16 would need 62500 growths for a million items; growing by half stays within
  // forty.
  EXPECT_LE(capacities.size(), 40u);
  EXPECT_EQ(many.Get(999999), 999999);
}

// A step below 1, set or copied by Assign, still grows the block by at least one item on every
// path that adds.
TEST(VectorListsTest, GrowthStepBelowOneGrowsByOne) {
  for (int step : {0, -3}) {
    SCOPED_TRACE(step);
    TAffineVectorList a;
    TVectorList v;
    TTexPointList tp;
    TIntegerList ints;
    TSingleList singles;
    TByteList bytes;
    TBaseList* lists[] = {&a, &v, &tp, &ints, &singles, &bytes};
    // The step is set through the base pointer, so each concrete list type's own add path is
    // exercised.
    for (TBaseList* l : lists) l->SetGrowthDelta(step);
    for (int i = 0; i < 5; ++i) {
      a.Add({float(i), 0, 0});
      v.AddPointXYZ(float(i), 0, 0);
      tp.Add(float(i), 0);
      ints.Add(i);
      singles.Add(float(i));
      bytes.Add(std::uint8_t(i));
    }
    for (TBaseList* l : lists) {
      EXPECT_EQ(l->Count(), 5) << l->ClassName();
      EXPECT_EQ(l->Capacity(), 6) << l->ClassName();  // 1, 2, 3, 4, then by half: 6
      // The step reads back as set, zero or negative. Only the growth itself treats it as at least
      // one.
      EXPECT_EQ(l->GrowthDelta(), step) << l->ClassName();
    }
    EXPECT_EQ(a[4].X, 4);
    EXPECT_EQ(v[4].X, 4);
    EXPECT_EQ(tp.Get(4).S, 4);
    EXPECT_EQ(ints.Get(4), 4);
    EXPECT_EQ(singles.Get(4), 4);
    EXPECT_EQ(bytes.Get(4), 4);
    // At count 5 and capacity 6, the triple needs 8 slots, so the add paths that take several
    // items must also grow far enough for all of them.
    a.AddTriple({1, 0, 0}, {2, 0, 0}, {3, 0, 0});
    ints.AddPair(7, 8);
    EXPECT_EQ(a.Count(), 8);
    EXPECT_EQ(a[7].X, 3);
    EXPECT_EQ(ints.Get(6), 8);

    // The step travels with Assign, and the copy grows as well.
    TIntegerList copy;
    copy.Assign(&ints);
    EXPECT_EQ(copy.GrowthDelta(), step);
    // Assign sizes the copy's block to its count exactly, so the following Add has to grow through
    // the copied step.
    EXPECT_EQ(copy.Capacity(), copy.Count());
    copy.Add(99);
    EXPECT_EQ(copy.Get(copy.Count() - 1), 99);
    TAffineVectorList empty;
    // After Assign and Clear the block is gone but the copied step remains, so this Add grows from
    // capacity 0 with a step below one.
    empty.Assign(&a);
    empty.Clear();
    empty.Add({5, 5, 5});
    EXPECT_EQ(empty[0].Z, 5);
  }
}

TEST(VectorListsTest, CountCapacityAndClear) {
  TAffineVectorList l;
  // New items made by SetCount are zero filled.
  l.SetCount(5);
  EXPECT_EQ(l.Count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(AffineVectorEquals(l[i], NullVector));
  // A negative count fails an assertion, which surfaces as EAssertionFailed.
  EXPECT_THROW(l.SetCount(-1), EAssertionFailed);
  l.AddNulls(3);
  EXPECT_EQ(l.Count(), 8);
  // AdjustCapacityToAtLeast never shrinks: asking for 4 leaves 8. Asking for 20 gives exactly 20,
  // not a growth step.
  l.AdjustCapacityToAtLeast(4);
  EXPECT_EQ(l.Capacity(), 8);
  l.AdjustCapacityToAtLeast(20);
  EXPECT_EQ(l.Capacity(), 20);
  // Shrinking below the count cuts the count, so no item lies outside the block.
  l.SetCapacity(2);
  EXPECT_EQ(l.Count(), 2);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  // Clear frees the block as well as emptying the list.
  EXPECT_EQ(l.Capacity(), 0);
}

TEST(VectorListsTest, GrowingPastAnExternalBlockKeepsTheItems) {
  TSingleList l;
  float block[4] = {0, 0, 0, 0};
  // UseMemory lends a caller-owned block of 4 floats. The list writes into it until a fifth slot
  // is needed.
  l.UseMemory(block, 4);
  for (int i = 0; i < 4; ++i) l.Add(float(i + 1));
  EXPECT_EQ(block[3], 4);  // written in place
  l.Add(5);                // grows: the items move into a block of the list's own
  // From 4 items, half is 2 and the default step is 16, so the new block holds 4+16 = 20.
  EXPECT_EQ(l.Capacity(), 20);
  EXPECT_FALSE(l.Options() & bloExternalMemory);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(l.Get(i), float(i + 1));
  l.Put(0, 99);
  EXPECT_EQ(block[0], 1);  // the lent block is left alone
}

TEST(VectorListsTest, ExchangeReverseAndLookup) {
  TVectorList v;
  v.AddPointXYZ(1, 2, 3);
  // AddAffine keeps the W it is given (0 here), while AddPointXYZ and AddPoint store W as 1.
  v.AddAffine({4, 5, 6}, 0);
  v.AddPoint({7, 8, 9});
  v.Reverse();
  EXPECT_TRUE(VectorEquals(v[0], {7, 8, 9, 1}));
  EXPECT_TRUE(VectorEquals(v[1], {4, 5, 6, 0}));
  EXPECT_TRUE(VectorEquals(v[2], {1, 2, 3, 1}));

  TByteList b;
  for (int i = 0; i < 5; ++i) b.Add(std::uint8_t(i));
  // With an odd count the middle item, 2, stays where it is.
  b.Reverse();
  EXPECT_EQ(b.Get(0), 4);
  EXPECT_EQ(b.Get(4), 0);
  TIntegerList ints;
  ints.Add(-1);
  ints.Add(7);
  ints.Exchange(0, 1);
  EXPECT_EQ(ints.Get(0), 7);

  TAffineVectorList l;
  l.Add({-0.0f, 0, 0});
  // -0 and +0 compare equal as floats, yet IndexOf finds no match, so lookup compares bit
  // patterns. FindOrAdd therefore appends +0 at index 1 and finds -0 at index 0.
  EXPECT_EQ(l.IndexOf({0, 0, 0}), -1);
  EXPECT_EQ(l.FindOrAdd({0, 0, 0}), 1);
  EXPECT_EQ(l.FindOrAdd({-0.0f, 0, 0}), 0);
  // The texture point's S and T land in X and Y with Z set to zero, and the new index is returned.
  EXPECT_EQ(l.AddTexPoint({0.5f, 0.25f}), 2);
  EXPECT_TRUE(AffineVectorEquals(l[2], {0.5f, 0.25f, 0}));
  l.AddList(&l);  // appending a list to itself doubles it
  EXPECT_EQ(l.Count(), 6);
  EXPECT_TRUE(AffineVectorEquals(l[5], {0.5f, 0.25f, 0}));
  // A null list adds nothing and does not throw.
  l.AddList(nullptr);
  EXPECT_EQ(l.Count(), 6);
}

TEST(VectorListsTest, VectorOperations) {
  TAffineVectorList l;
  TAffineVector mn, mx;
  // For an empty list the extents are +inf for the minimum and -inf for the maximum, so any first
  // point replaces both.
  l.GetExtents(mn, mx);
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_TRUE(AffineVectorEquals(mn, {inf, inf, inf}));
  EXPECT_TRUE(AffineVectorEquals(mx, {-inf, -inf, -inf}));

  l.Add({1, -2, 3});
  l.Add({-4, 5, 0});
  l.GetExtents(mn, mx);
  EXPECT_TRUE(AffineVectorEquals(mn, {-4, -2, 0}));
  EXPECT_TRUE(AffineVectorEquals(mx, {1, 5, 3}));
  // Sum traced: (1-4, -2+5, 3+0) = (-3, 3, 3).
  EXPECT_TRUE(AffineVectorEquals(l.Sum(), {-3, 3, 3}));

  TAffineVectorList m;
  m.Assign(&l);
  m.Translate({1, 1, 1});
  EXPECT_TRUE(AffineVectorEquals(m[1], {-3, 6, 1}));
  // Every item is shifted by (1,1,1), and the spacing measure comes to 3 for that shift, not the
  // Euclidean sqrt(3) of about 1.73.
  EXPECT_FLOAT_EQ(m.MaxSpacing(&l), 3);
  m.SubtractVectors(&l);
  // Subtracting l from its own translated copy leaves the shift (1,1,1) in every item.
  EXPECT_TRUE(AffineVectorEquals(m[0], {1, 1, 1}));
  m.AddVectors(&l);
  // Adding l and then accumulating it scaled by -1 cancels out, leaving (1,1,1).
  m.AccumulateScaled(&l, -1);
  EXPECT_TRUE(AffineVectorEquals(m[1], {1, 1, 1}));
  m.Combine(&l, 2);
  // Combine traced: (1,1,1) + 2*(1,-2,3) = (3,-3,7).
  EXPECT_TRUE(AffineVectorEquals(m[0], {3, -3, 7}));
  m.Scale(2);
  EXPECT_TRUE(AffineVectorEquals(m[0], {6, -6, 14}));
  // The scale is per component: (6,-6,14) times (0.5,1,0) gives (3,-6,0).
  m.ScaleByVector({0.5f, 1, 0});
  EXPECT_TRUE(AffineVectorEquals(m[0], {3, -6, 0}));
  TAffineVectorList n;
  n.Add({3, 0, 4});
  // A 3-4-5 vector normalizes to (3/5, 0, 4/5).
  n.Normalize();
  EXPECT_TRUE(AffineVectorEquals(n[0], {0.6f, 0, 0.8f}));

  TAffineVectorList shorter;
  shorter.Add({0, 0, 0});
  // Operations that pair items one for one throw when the counts differ, whichever list is the
  // longer.
  EXPECT_THROW(shorter.MaxSpacing(&l), EAssertionFailed);
  EXPECT_THROW(l.AddVectors(&shorter), EAssertionFailed);
  EXPECT_THROW(l.Combine(&shorter, 1), EAssertionFailed);
}

TEST(VectorListsTest, LerpAndAngleLerp) {
  TAffineVectorList a, b, r;
  a.Add({0, 0, 0});
  a.Add({1, 1, 1});
  b.Add({2, 4, 6});
  b.Add({3, 3, 3});
  // Lerp sizes r to the inputs' count with capacity exactly 2. Item 0 is (0,0,0) + 0.5*(2,4,6).
  r.Lerp(&a, &b, 0.5f);
  ASSERT_EQ(r.Count(), 2);
  EXPECT_EQ(r.Capacity(), 2);
  EXPECT_TRUE(AffineVectorEquals(r[0], {1, 2, 3}));
  EXPECT_TRUE(AffineVectorEquals(r[1], {2, 2, 2}));

  TVectorList va, vb, vr;
  va.Add({0, 0, 0, 0});
  vb.Add({4, 4, 4, 4});
  // All four components interpolate, W included: 0 + 0.25*4 = 1.
  vr.Lerp(&va, &vb, 0.25f);
  EXPECT_TRUE(VectorEquals(vr[0], {1, 1, 1, 1}));

  TAffineVectorList angles1, angles2, out;
  angles1.Add({0.1f, 0.2f, 0.3f});
  angles2.Add({0.4f, -0.1f, 0.0f});
  // At t of 1 and of 0 the result equals the matching input exactly.
  out.AngleLerp(&angles1, &angles2, 1);
  EXPECT_TRUE(AffineVectorEquals(out[0], angles2[0]));
  out.AngleLerp(&angles1, &angles2, 0);
  EXPECT_TRUE(AffineVectorEquals(out[0], angles1[0]));
  out.AngleLerp(&angles1, &angles2, 0.5f);
  // Halfway between 0.1 and 0.4 is 0.25 on X, and the test allows 0.02 around it.
  EXPECT_NEAR(out[0].X, 0.25f, 0.02f);
  TAffineVectorList two;
  two.SetCount(2);
  // A second input of count 2 against a first of count 1 fails the assertion.
  EXPECT_THROW(out.AngleLerp(&angles1, &two, 0.5f), EAssertionFailed);
}

TEST(VectorListsTest, QuaternionListSlerpsAndAccumulates) {
  TQuaternion z90, z0 = IdentityQuaternion;
  QuaternionFromAngleAxis(90, ZVector, z90);
  TQuaternionList a, b, r;
  a.SetCount(1);
  a.Put(0, z0);
  b.SetCount(1);
  b.Put(0, z90);
  r.Lerp(&a, &b, 0.5f);
  // For a rotation about Z, 2*atan2(z, w) recovers the angle, and halfway between 0 and 90 degrees
  // is 45.
  EXPECT_NEAR(2 * RadToDeg(std::atan2(r.Get(0).ImagPart.Z, r.Get(0).RealPart)), 45, 1e-3);
  // Accumulating half of a quarter turn onto a quarter turn: three eighths.
  TQuaternionList acc;
  acc.SetCount(1);
  acc.Put(0, z90);
  acc.AccumulateScaled(&b, 0.5f);
  EXPECT_NEAR(2 * RadToDeg(std::atan2(acc.Get(0).ImagPart.Z, acc.Get(0).RealPart)), 135, 1e-3);
}

TEST(VectorListsTest, AssignAndClone) {
  TTexPointList t;
  t.Add(0.5f, 1);
  t.Add(2, 3);
  t.SetGrowthDelta(4);
  TTexPointList copy;
  // Assign copies the items and the growth step.
  copy.Assign(&t);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.GrowthDelta(), 4);
  EXPECT_EQ(copy.Get(1).T, 3);
  // CreateClone returns a new object of the same dynamic class, owned by the caller.
  std::unique_ptr<TPersistentObject> clone(t.CreateClone());
  auto* c = dynamic_cast<TTexPointList*>(clone.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Get(0).S, 0.5f);
  // A null source empties the list.
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Count(), 0);
  TPersistentObjectList notAList;
  // A source that is not a list raises EConvertError.
  EXPECT_THROW(copy.Assign(&notAList), EConvertError);

  // A list of a derived class hands over its items; a list of another class only its count.
  struct TMarkedVectors : TAffineVectorList {};
  TMarkedVectors derived;
  derived.Add({1, 2, 3});
  TAffineVectorList a;
  a.Assign(&derived);
  ASSERT_EQ(a.Count(), 1);
  EXPECT_EQ(a.Get(0).Z, 3);
  TVectorList other;
  other.AddPointXYZ(7, 8, 9);
  a.Assign(&other);
  ASSERT_EQ(a.Count(), 1);
  // The item is zero filled, so X reads 0, not the 7 from the other list.
  EXPECT_EQ(a.Get(0).X, 0);
}

TEST(VectorListsTest, QuickSortListsOrdersKeysAndObjectsTogether) {
  // The keys contain 3 twice, so the check below is for non-decreasing order, not strict order.
  const float keys[] = {5.5f, 0.25f, 3, 0, 9, 3, 1e-3f, 7};
  const int n = 8;
  TSingleList k;
  TPersistentObjectList objects;
  TSingleList tags[n];  // stand-ins for scene objects
  for (int i = 0; i < n; ++i) {
    k.Add(keys[i]);
    objects.Add(&tags[i]);
  }
  QuickSortLists(0, n - 1, &k, &objects);
  for (int i = 0; i < n; ++i) {
    if (i) {
      EXPECT_LE(k.Get(i - 1), k.Get(i));
    }
    // The pointer difference into tags recovers each object's starting index, so its original key
    // must equal the key now beside it.
    const int original = static_cast<int>(static_cast<TSingleList*>(objects[i]) - tags);
    EXPECT_EQ(keys[original], k.Get(i)) << "object " << i << " did not move with its key";
  }
  // Integers compare signed; a sub-range leaves the rest alone; two items are swapped.
  TIntegerList ik;
  for (int v : {4, -3, 2, -8, 1}) ik.Add(v);
  TPersistentObjectList o;
  // The object list only needs a matching count; its items are null.
  o.SetCount(5);
  // Sorting indices 1 to 3 of (4,-3,2,-8,1) turns (-3,2,-8) into (-8,-3,2). The signed compare
  // puts -8 first, and indices 0 and 4 keep their values.
  QuickSortLists(1, 3, &ik, &o);
  EXPECT_EQ(ik.Get(0), 4);
  EXPECT_EQ(ik.Get(1), -8);
  EXPECT_EQ(ik.Get(3), 2);
  EXPECT_EQ(ik.Get(4), 1);
  // A range of two items, (2,1), is swapped into (1,2).
  QuickSortLists(3, 4, &ik, &o);
  EXPECT_EQ(ik.Get(3), 1);
}

TEST(VectorListsTest, ArchiveForm) {
  TAffineVectorList l;
  l.Add({1, 2, 3});
  // -0 and 1e-40, which lies below float's normal range, show whether the items are stored as raw
  // bits.
  l.Add({-0.0f, 0.5f, 1e-40f});
  const std::string data = l.SaveToString();
  std::string expected = {2, 0, 2, 2, 2, 12};
  // The items follow the header as the list's own 24 bytes, two 12-byte items copied straight from
  // memory.
  expected.append(static_cast<const char*>(l.ItemAddress(0)), 24);
  expected += std::string{2, 0};
  EXPECT_EQ(data, expected);
  TAffineVectorList back;
  // The item already in back must be replaced by the load, not kept.
  back.Add({9, 9, 9});
  back.LoadFromString(data);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.ItemSize(), 12);
  EXPECT_EQ(std::memcmp(back.ItemAddress(0), l.ItemAddress(0), 24), 0);

  TByteList bytes;
  bytes.Add(7);
  EXPECT_EQ(bytes.SaveToString(), (std::string{2, 0, 2, 1, 2, 1, 7}));
  TIntegerList empty;
  EXPECT_EQ(empty.SaveToString(), (std::string{2, 0, 2, 0, 2, 4}));

  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  // Every case must raise EFilerException with the message shown, before any item is accepted.
  const Case cases[] = {
      {"version 1", {2, 1, 2, 0, 2, 12, 2, 0}, "TAffineVectorList : unknown archive version 1"},
      {"vector trailer 1",
       {2, 0, 2, 0, 2, 12, 2, 1},
       "TAffineVectorList : unknown archive version 1"},
      {"foreign item size",
       {2, 0, 2, 1, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},
       "TAffineVectorList : broken archive"},
      {"count past the stream",
       {2, 0, 2, 100, 2, 12, 1, 2, 3},
       "TAffineVectorList : broken archive"},
      {"huge count",
       {2, 0, 4, char(0xFF), char(0xFF), char(0xFF), 0x7F, 2, 12},
       "TAffineVectorList : broken archive"},
      {"negative count", {2, 0, 2, char(0xFF), 2, 12, 2, 0}, "TAffineVectorList : broken archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAffineVectorList r;
    try {
      r.LoadFromString(c.bytes);
      // Reaching this line means the load accepted damaged bytes.
      ADD_FAILURE() << "no error";
    } catch (const EFilerException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace kv::scene
