// Typed vector lists: block management, vector operations, archive form, registration.
#include "scene/VectorLists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace kv::scene {

namespace {

constexpr const char* kUnit = "VectorLists";

}  // namespace

// --- TBaseList ---

TBaseList::TBaseList(int itemSize) : itemSize_(itemSize) {}

// Clear releases only a block the list allocated itself: on a lent block, SetCapacity(0) drops the
// pointer and the bloExternalMemory flag without freeing it. bufferItem_ is freed here because
// Clear never touches the Exchange scratch item.
TBaseList::~TBaseList() {
  Clear();
  std::free(bufferItem_);
}

// A null source empties the list. A source that is not a TBaseList goes to the base Assign.
// Assigning a list to itself changes nothing. Otherwise the item bytes are copied as raw memory,
// with no per-item copying.
void TBaseList::Assign(const TPersistent* source) {
  if (!source) {
    Clear();
    return;
  }
  const auto* src = dynamic_cast<const TBaseList*>(source);
  if (!src) {
    TPersistentObject::Assign(source);
    return;
  }
  if (src == this) return;
  // Capacity becomes exactly the source's count, so a larger block is shrunk. This must happen
  // before count_ is set, so that the block has room for the copy.
  SetCapacity(src->count_);
  growthDelta_ = src->growthDelta_;
  count_ = src->count_;
  const std::size_t bytes = static_cast<std::size_t>(count_) * itemSize_;
  if (bytes == 0) return;
  // When HoldsItemsOf rejects the source, its count is still taken, but the items come out zeroed
  // instead of copied.
  if (HoldsItemsOf(*src))
    std::memcpy(base_, src->base_, bytes);
  else
    std::memset(base_, 0, bytes);
}

// Resizes to exactly n items. An n equal to the current capacity returns at once, so a lent block
// of that size stays lent. When realloc or malloc fails, bad_alloc is thrown before base_,
// capacity_ or the flag change, so the old items survive.
void TBaseList::SetCapacity(int n) {
  SceneAssert(n >= 0, kUnit);
  if (n == capacity_) return;
  const std::size_t bytes = static_cast<std::size_t>(n) * itemSize_;
  // Example: a lent block holding 10 items, with n = 4, gives a new block of 4 items, copies 4
  // items and cuts count_ to 4. With n = 0 nothing is allocated and base_ becomes null. The lent
  // block itself is never written or freed.
  if (options_ & bloExternalMemory) {
    // The lent block is not ours to resize: move what it holds into a block of our own.
    unsigned char* block = bytes ? static_cast<unsigned char*>(std::malloc(bytes)) : nullptr;
    if (bytes && !block) throw std::bad_alloc();
    const int keep = count_ < n ? count_ : n;
    if (keep > 0 && block) std::memcpy(block, base_, static_cast<std::size_t>(keep) * itemSize_);
    options_ &= ~bloExternalMemory;
    base_ = block;
  } else if (bytes == 0) {
    std::free(base_);
    base_ = nullptr;
  } else {
    auto* block = static_cast<unsigned char*>(std::realloc(base_, bytes));
    if (!block) throw std::bad_alloc();
    base_ = block;
  }
  capacity_ = n;
  // Items past the block would be read out of bounds.
  if (count_ > n) count_ = n;
}

// Growth goes to exactly n, not in GrowToHold steps. New items are zeroed only under
// bloSetCountResetsMemory; otherwise they hold whatever the block held. Shrinking the count keeps
// the capacity.
void TBaseList::SetCount(int n) {
  SceneAssert(n >= 0, kUnit);
  if (n > capacity_) SetCapacity(n);
  if (n > count_ && (options_ & bloSetCountResetsMemory))
    std::memset(ItemAddress(count_), 0, static_cast<std::size_t>(n - count_) * itemSize_);
  count_ = n;
}

// Unlike SetCount, the new items are zeroed whatever the options say. A zero or negative n does
// nothing.
void TBaseList::AddNulls(int n) {
  if (n <= 0) return;
  const int newCount = count_ + n;
  if (newCount > capacity_) SetCapacity(newCount);
  std::memset(ItemAddress(count_), 0, static_cast<std::size_t>(n) * itemSize_);
  count_ = newCount;
}

// Never shrinks the block.
void TBaseList::AdjustCapacityToAtLeast(int n) {
  if (n > capacity_) SetCapacity(n);
}

void TBaseList::Clear() {
  SetCount(0);
  SetCapacity(0);
}

// Indices are not checked against count_. 4-byte items are swapped through two integers. Other
// sizes use bufferItem_, which is allocated once, at itemSize_ bytes, and kept until destruction.
void TBaseList::Exchange(int i, int j) {
  if (i == j) return;
  if (itemSize_ == 4) {
    std::uint32_t a, b;
    std::memcpy(&a, ItemAddress(i), 4);
    std::memcpy(&b, ItemAddress(j), 4);
    std::memcpy(ItemAddress(i), &b, 4);
    std::memcpy(ItemAddress(j), &a, 4);
    return;
  }
  if (!bufferItem_) {
    bufferItem_ = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(itemSize_)));
    if (!bufferItem_) throw std::bad_alloc();
  }
  std::memcpy(bufferItem_, ItemAddress(i), itemSize_);
  std::memcpy(ItemAddress(i), ItemAddress(j), itemSize_);
  std::memcpy(ItemAddress(j), bufferItem_, itemSize_);
}

// Example: with 5 items it swaps (0,4) and (1,3) and leaves item 2 in place. Empty and one-item
// lists make no swaps.
void TBaseList::Reverse() {
  for (int i = 0, j = count_ - 1; i < j; ++i, --j) Exchange(i, j);
}

// Clear comes first, so the list's own block is freed before it adopts the caller's. The count
// starts at 0. The list never frees the lent block; the first capacity change copies its items out
// into a block of the list's own.
void TBaseList::UseMemory(void* block, int capacity) {
  SceneAssert(capacity >= 0 && (block || capacity == 0), kUnit);
  Clear();
  base_ = static_cast<unsigned char*>(block);
  capacity_ = capacity;
  options_ |= bloExternalMemory;
}

// Example with a step of 16: capacities go 0, 16, 32, 48, 72. Each step adds max(16, cap/2). The
// arithmetic is 64-bit and the result is clamped to INT_MAX, so the growth loop cannot overflow
// int.
void TBaseList::GrowToHold(int n) {
  if (n <= capacity_) return;
  // By half the capacity once that is more than the step: a list filled one item at a time is
  // then copied a number of times that grows with the logarithm of its length, not with its
  // length (a mesh of 200,000 vertices was copied 12,500 times). A step below 1 (set, or
  // copied by Assign) still grows: by one item.
  const std::int64_t step = growthDelta_ > 0 ? growthDelta_ : 1;
  std::int64_t cap = capacity_;
  while (cap < n) cap += std::max(step, cap / 2);
  SetCapacity(static_cast<int>(std::min<std::int64_t>(cap, std::numeric_limits<int>::max())));
}

// The record is the base header, then a version word 0, the count, the item size, and then the
// count times item size bytes exactly as they lie in memory.
void TBaseList::WriteToFiler(TVirtualWriter* writer) const {
  TPersistentObject::WriteToFiler(writer);
  writer->WriteInteger(0);  // archive version
  writer->WriteInteger(count_);
  writer->WriteInteger(itemSize_);
  if (count_ > 0) writer->Write(base_, static_cast<std::size_t>(count_) * itemSize_);
}

// A negative count, a different item size, or a byte count larger than what remains in the reader
// all throw before any allocation. The block is therefore never sized from a count the stream
// cannot fill.
void TBaseList::ReadFromFiler(TVirtualReader* reader) {
  TPersistentObject::ReadFromFiler(reader);
  const std::int32_t version = reader->ReadInteger();
  if (version != 0) RaiseFilerException(version);
  const std::int32_t count = reader->ReadInteger();
  const std::int32_t itemSize = reader->ReadInteger();
  if (count < 0 || itemSize != itemSize_ ||
      static_cast<std::int64_t>(count) * itemSize > reader->Remaining())
    throw EFilerException(ClassName() + " : broken archive");
  // The count is zeroed first and set only after Read returns. If the read throws, the list is
  // left empty instead of claiming items it never received.
  SetCount(0);
  SetCapacity(count);
  if (count > 0) reader->Read(base_, static_cast<std::size_t>(count) * itemSize_);
  count_ = count;
}

// --- TBaseVectorList ---

void TBaseVectorList::GetExtents(TAffineVector& min, TAffineVector& max) const {
  // An empty list leaves min at +inf and max at -inf, so min > max marks it. Example: items
  // (1,5,0) and (3,-2,0) give min (1,-2,0) and max (3,5,0).
  const float inf = std::numeric_limits<float>::infinity();
  min = {inf, inf, inf};
  max = {-inf, -inf, -inf};
  for (int i = 0; i < count_; ++i) {
    const TAffineVector& v = ItemXYZ(i);
    for (int k = 0; k < 3; ++k) {
      if (v[k] < min[k]) min[k] = v[k];
      if (v[k] > max[k]) max[k] = v[k];
    }
  }
}

// Only X, Y and Z are summed. An empty list gives the null vector.
TAffineVector TBaseVectorList::Sum() const {
  TAffineVector s = NullVector;
  for (int i = 0; i < count_; ++i) AddAffineVector(s, ItemXYZ(i));
  return s;
}

// Each item must have a non-zero length, as the Normalize family requires.
void TBaseVectorList::Normalize() {
  for (int i = 0; i < count_; ++i) NormalizeAffineVector(ItemXYZ(i));
}

// Compares the items pairwise by index. The counts must match. An empty list gives 0.
float TBaseVectorList::MaxSpacing(const TBaseVectorList* list2) const {
  SceneAssert(list2->count_ == count_, kUnit);
  float best = 0;
  for (int i = 0; i < count_; ++i) {
    const float s = AffineVectorSpacing(ItemXYZ(i), list2->ItemXYZ(i));
    if (s > best) best = s;
  }
  return best;
}

void TBaseVectorList::Translate(const TAffineVector& delta) {
  for (int i = 0; i < count_; ++i) AddAffineVector(ItemXYZ(i), delta);
}

// list2 may be longer than this list; its extra items are ignored.
void TBaseVectorList::AddVectors(const TBaseVectorList* list2) {
  SceneAssert(count_ <= list2->count_, kUnit);
  for (int i = 0; i < count_; ++i) AddAffineVector(ItemXYZ(i), list2->ItemXYZ(i));
}

void TBaseVectorList::SubtractVectors(const TBaseVectorList* list2) {
  SceneAssert(count_ <= list2->count_, kUnit);
  for (int i = 0; i < count_; ++i) SubtractAffineVector(ItemXYZ(i), list2->ItemXYZ(i));
}

// Same per-item CombineAffineVector as Combine, but list2 only needs to be at least as long as
// this list.
void TBaseVectorList::AccumulateScaled(const TBaseVectorList* list2, float factor) {
  SceneAssert(list2->count_ >= count_, kUnit);
  for (int i = 0; i < count_; ++i) CombineAffineVector(ItemXYZ(i), list2->ItemXYZ(i), factor);
}

// Angles are in radians. t of exactly 0 or 1, or identical lists, copy one end as it stands, with
// no quaternion round trip, so the ends come back bit-exact. The result takes list1's count. Each
// index is read before it is written, so this list may be list1 or list2.
void TBaseVectorList::AngleLerp(const TBaseVectorList* list1, const TBaseVectorList* list2,
                                float t) {
  SceneAssert(list1->count_ == list2->count_, kUnit);
  if (list1 == list2 || t == 0) {
    Assign(list1);
    return;
  }
  if (t == 1) {
    Assign(list2);
    return;
  }
  const int n = list1->count_;
  SetCapacity(n);
  SetCount(n);
  for (int i = 0; i < n; ++i) {
    TAffineVector r;
    VectorAngleLerp(list1->ItemXYZ(i), list2->ItemXYZ(i), t, r);
    ItemXYZ(i) = r;
  }
}

void TBaseVectorList::Combine(const TBaseVectorList* list2, float factor) {
  SceneAssert(list2->count_ == count_, kUnit);
  for (int i = 0; i < count_; ++i) CombineAffineVector(ItemXYZ(i), list2->ItemXYZ(i), factor);
}

// Derived lists append their own version word after the base record; ReadFromFiler must read the
// words back in this same order.
void TBaseVectorList::WriteToFiler(TVirtualWriter* writer) const {
  TBaseList::WriteToFiler(writer);
  writer->WriteInteger(0);  // vector-list archive version
}

void TBaseVectorList::ReadFromFiler(TVirtualReader* reader) {
  TBaseList::ReadFromFiler(reader);
  const std::int32_t version = reader->ReadInteger();
  if (version != 0) RaiseFilerException(version);
}

// --- TAffineVectorList ---

int TAffineVectorList::Add(const TAffineVector& v) {
  // The returned value is the new item's index.
  const TAffineVector copy = v;  // v may live in the block that growth moves
  GrowToHold(count_ + 1);
  List()[count_] = copy;
  return count_++;
}

void TAffineVectorList::AddTriple(const TAffineVector& a, const TAffineVector& b,
                                  const TAffineVector& c) {
  // Copies first: the arguments may live in this list's block, which growth moves.
  const TAffineVector va = a, vb = b, vc = c;
  GrowToHold(count_ + 3);
  TAffineVector* p = List() + count_;
  p[0] = va;
  p[1] = vb;
  p[2] = vc;
  count_ += 3;
}

// S and T become X and Y; Z is 0.
int TAffineVectorList::AddTexPoint(const TTexPoint& tp) { return Add({tp.S, tp.T, 0}); }

// Growth goes to exactly the new count, not in GrowToHold steps. The source address is taken after
// the resize, so appending the list to itself reads the moved block.
void TAffineVectorList::AddList(const TAffineVectorList* list) {
  if (!list || list->count_ == 0) return;
  const int n = list->count_;
  const int newCount = count_ + n;
  if (newCount > capacity_) SetCapacity(newCount);
  // memmove: the list may be appended to itself.
  std::memmove(List() + count_, list->ItemAddress(0),
               static_cast<std::size_t>(n) * sizeof(TAffineVector));
  count_ = newCount;
}

// Linear search for the first bit-identical item, so +0 and -0 do not match. Returns -1 when no
// item matches.
int TAffineVectorList::IndexOf(const TAffineVector& v) const {
  for (int i = 0; i < count_; ++i)
    if (AffineVectorEquals(ItemXYZ(i), v)) return i;
  return -1;
}

// Every call scans the whole list, so adding n distinct items this way costs time quadratic in n.
int TAffineVectorList::FindOrAdd(const TAffineVector& v) {
  const int i = IndexOf(v);
  return i >= 0 ? i : Add(v);
}

// AffineVectorArrayAdd accepts dest equal to src, so the list is translated in place.
void TAffineVectorList::Translate(const TAffineVector& delta) {
  if (count_ > 0) AffineVectorArrayAdd(List(), delta, count_, List());
}

void TAffineVectorList::Normalize() {
  if (count_ > 0) NormalizeAffineVectorArray(List(), count_);
}

// Nothing happens unless both sources are TAffineVectorLists. The count comes from list1 and is
// set directly, so no zeroing option applies; every item is then overwritten.
void TAffineVectorList::Lerp(const TBaseVectorList* list1, const TBaseVectorList* list2, float t) {
  const auto* l1 = dynamic_cast<const TAffineVectorList*>(list1);
  const auto* l2 = dynamic_cast<const TAffineVectorList*>(list2);
  if (!l1 || !l2) return;
  SceneAssert(l1->count_ == l2->count_, kUnit);
  const int n = l1->count_;
  SetCapacity(n);
  count_ = n;
  if (n > 0)
    AffineVectorArrayLerp(static_cast<const TAffineVector*>(l1->ItemAddress(0)),
                          static_cast<const TAffineVector*>(l2->ItemAddress(0)), n, List(), t);
}

// The block is treated as count * 3 consecutive floats, one X, Y, Z triple per item. A factor of 1
// skips the pass.
void TAffineVectorList::Scale(float factor) {
  if (count_ > 0 && factor != 1)
    ScaleFloatArray(reinterpret_cast<float*>(List()), count_ * 3, factor);
}

void TAffineVectorList::ScaleByVector(const TAffineVector& v) {
  for (int i = 0; i < count_; ++i) ScaleAffineVectorByVector(ItemXYZ(i), v);
}

// --- TVectorList ---

int TVectorList::Add(const TVector& v) {
  const TVector copy = v;
  GrowToHold(count_ + 1);
  List()[count_] = copy;
  return count_++;
}

// AddPoint and AddPointXYZ set W to 1; AddAffine takes W from the caller.
int TVectorList::AddAffine(const TAffineVector& v, float w) { return Add({v.X, v.Y, v.Z, w}); }
int TVectorList::AddPoint(const TAffineVector& v) { return Add({v.X, v.Y, v.Z, 1}); }
int TVectorList::AddPointXYZ(float x, float y, float z) { return Add({x, y, z, 1}); }

void TVectorList::Lerp(const TBaseVectorList* list1, const TBaseVectorList* list2, float t) {
  const auto* l1 = dynamic_cast<const TVectorList*>(list1);
  const auto* l2 = dynamic_cast<const TVectorList*>(list2);
  if (!l1 || !l2) return;
  SceneAssert(l1->count_ == l2->count_, kUnit);
  const int n = l1->count_;
  SetCapacity(n);
  count_ = n;
  if (n > 0)
    VectorArrayLerp(static_cast<const TVector*>(l1->ItemAddress(0)),
                    static_cast<const TVector*>(l2->ItemAddress(0)), n, List(), t);
}

// --- TQuaternionList ---

void TQuaternionList::Lerp(const TBaseVectorList* list1, const TBaseVectorList* list2, float t) {
  const auto* l1 = dynamic_cast<const TQuaternionList*>(list1);
  const auto* l2 = dynamic_cast<const TQuaternionList*>(list2);
  if (!l1 || !l2) return;
  SceneAssert(l1->count_ == l2->count_, kUnit);
  const int n = l1->count_;
  SetCapacity(n);
  count_ = n;
  for (int i = 0; i < n; ++i) {
    TQuaternion q;
    QuaternionSlerp(l1->Get(i), l2->Get(i), t, q);
    Put(i, q);
  }
}

// Each item becomes item * slerp(identity, q2[i], factor). Example: with factor 0.5 and a q2 item
// that turns 90 degrees about an axis, a 45-degree turn about that axis is appended. A list2 that
// is not a quaternion list falls back to component-wise accumulation.
void TQuaternionList::AccumulateScaled(const TBaseVectorList* list2, float factor) {
  SceneAssert(list2->Count() >= count_, kUnit);
  const auto* q2 = dynamic_cast<const TQuaternionList*>(list2);
  if (!q2) {
    TBaseVectorList::AccumulateScaled(list2, factor);
    return;
  }
  for (int i = 0; i < count_; ++i) {
    TQuaternion partial, r;
    QuaternionSlerp(IdentityQuaternion, q2->Get(i), factor, partial);
    QuaternionMultiply(Get(i), partial, r);
    Put(i, r);
  }
}

// --- the scalar lists ---

int TTexPointList::Add(float s, float t) {
  GrowToHold(count_ + 1);
  List()[count_] = {s, t};
  return count_++;
}

int TIntegerList::Add(std::int32_t v) {
  GrowToHold(count_ + 1);
  List()[count_] = v;
  return count_++;
}

void TIntegerList::AddPair(std::int32_t a, std::int32_t b) {
  GrowToHold(count_ + 2);
  List()[count_] = a;
  List()[count_ + 1] = b;
  count_ += 2;
}

void TIntegerList::AddTriple(std::int32_t a, std::int32_t b, std::int32_t c) {
  GrowToHold(count_ + 3);
  std::int32_t* p = List() + count_;
  p[0] = a;
  p[1] = b;
  p[2] = c;
  count_ += 3;
}

int TSingleList::Add(float v) {
  GrowToHold(count_ + 1);
  List()[count_] = v;
  return count_++;
}

int TByteList::Add(std::uint8_t v) {
  GrowToHold(count_ + 1);
  List()[count_] = v;
  return count_++;
}

// --- sorting ---

namespace {

// Reads an item's first 4 bytes as a signed 32-bit key; QuickSortLists asserts 4-byte items.
std::int32_t Key(TBaseList* keys, int i) {
  std::int32_t k;
  std::memcpy(&k, keys->ItemAddress(i), 4);
  return k;
}

// Every key swap is mirrored in objects, so each key stays paired with its object. The sort is not
// stable. The left part is sorted by recursion and the right part by the outer loop.
void SortRange(int l, int r, TBaseList* keys, TPersistentObjectList* objects) {
  while (l < r) {
    if (r - l == 1) {
      if (Key(keys, l) > Key(keys, r)) {
        keys->Exchange(l, r);
        TPersistent* o = objects->Get(l);
        objects->Put(l, objects->Get(r));
        objects->Put(r, o);
      }
      return;
    }
    // Example: keys [3,1,2] with l=0, r=2 take pivot 1 and swap indexes 0 and 1 to give [1,3,2].
    // The two-item case then swaps 3 and 2. The inner scans stop at the pivot's own value, so they
    // stay inside the range.
    int i = l, j = r;
    const std::int32_t pivot = Key(keys, (l + r) / 2);
    do {
      while (Key(keys, i) < pivot) ++i;
      while (Key(keys, j) > pivot) --j;
      if (i <= j) {
        keys->Exchange(i, j);
        TPersistent* o = objects->Get(i);
        objects->Put(i, objects->Get(j));
        objects->Put(j, o);
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) SortRange(l, j, keys, objects);
    l = i;
  }
}

}  // namespace

// Both indices are inclusive and keys sort ascending. A range of zero or one item returns before
// the assertion.
void QuickSortLists(int startIndex, int endIndex, TBaseList* keys, TPersistentObjectList* objects) {
  if (endIndex <= startIndex) return;
  SceneAssert(keys->ItemSize() == 4 && startIndex >= 0 && endIndex < keys->Count() &&
                  endIndex < objects->Count(),
              kUnit);
  SortRange(startIndex, endIndex, keys, objects);
}

}  // namespace kv::scene
