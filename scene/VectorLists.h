// Growable lists of fixed-size items held in one contiguous block: the vertices, normals,
// texture coordinates and indexes of meshes, and the keys of the scene's distance sort.
// A full block grows by half its capacity, or by GrowthDelta items (16; below 1 counts as 1) when
// that is more: 16, 32, 48, 72, 108 ... Item access by index is not range-checked: callers keep
// indexes below Count. Persistent: archived as version 0, Count, ItemSize, then the raw item
// block (vector lists add one more 0).
#pragma once

#include <cstdint>

#include "scene/PersistentClasses.h"
#include "scene/VectorGeometry.h"
#include "scene/VectorTypes.h"

namespace kv::scene {

enum TBaseListOption : std::uint8_t {
  bloExternalMemory = 1,        // the block belongs to someone else and is never freed here
  bloSetCountResetsMemory = 2,  // items added by SetCount and AddNulls are zeroed
};

class TBaseList : public TPersistentObject {
 public:
  ~TBaseList() override;
  TBaseList(const TBaseList&) = delete;
  TBaseList& operator=(const TBaseList&) = delete;
  std::string ClassName() const override { return "TBaseList"; }

  // From a TBaseList: same capacity, growth step and count, and the items when the source is
  // of this list's class or derived from it (zeroed otherwise); nil clears; anything else is
  // refused.
  void Assign(const TPersistent* source) override;
  // Reallocates the block to n items. An external block is not freed: the items it holds are
  // copied into a block of this list's own. A count above n is cut to n.
  virtual void SetCapacity(int n);
  // n < 0 is an assertion failure.
  void SetCount(int n);
  void AddNulls(int n);
  void AdjustCapacityToAtLeast(int n);
  void Clear();
  void Exchange(int i, int j);
  void Reverse();
  // Lends the list a block of capacity items that it will not free; Count becomes 0.
  void UseMemory(void* block, int capacity);

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  int GrowthDelta() const { return growthDelta_; }
  void SetGrowthDelta(int delta) { growthDelta_ = delta; }
  int ItemSize() const { return itemSize_; }
  std::uint8_t Options() const { return options_; }
  void SetOptions(std::uint8_t options) { options_ = options; }
  void* ItemAddress(int i) { return base_ + static_cast<std::ptrdiff_t>(i) * itemSize_; }
  const void* ItemAddress(int i) const {
    return base_ + static_cast<std::ptrdiff_t>(i) * itemSize_;
  }
  void* BaseList() { return base_; }

  void WriteToFiler(TVirtualWriter* writer) const override;
  // Refuses another version (EFilerException), a foreign item size, or a count that does not
  // fit the rest of the stream.
  void ReadFromFiler(TVirtualReader* reader) override;

 protected:
  explicit TBaseList(int itemSize);
  // True when source is of this list's typed class (or derived from it), so its items can be
  // copied byte for byte.
  virtual bool HoldsItemsOf(const TBaseList& source) const = 0;
  // Grows the block, by half its capacity or by GrowthDelta when that is more (a step below 1
  // counts as 1), until it holds n items. Every growing path goes through here.
  void GrowToHold(int n);

  int count_ = 0;
  int capacity_ = 0;
  int growthDelta_ = 16;

 private:
  unsigned char* base_ = nullptr;
  unsigned char* bufferItem_ = nullptr;  // scratch for Exchange, made on first use
  std::uint8_t options_ = bloSetCountResetsMemory;
  int itemSize_;
};

// Lists whose items begin with three floats (X, Y, Z).
class TBaseVectorList : public TBaseList {
 public:
  std::string ClassName() const override { return "TBaseVectorList"; }
  // An empty list leaves min at +infinity and max at -infinity.
  virtual void GetExtents(TAffineVector& min, TAffineVector& max) const;
  virtual TAffineVector Sum() const;
  virtual void Normalize();
  virtual float MaxSpacing(const TBaseVectorList* list2) const;
  virtual void Translate(const TAffineVector& delta);
  virtual void AddVectors(const TBaseVectorList* list2);
  virtual void SubtractVectors(const TBaseVectorList* list2);
  virtual void Lerp(const TBaseVectorList* list1, const TBaseVectorList* list2, float t) = 0;
  virtual void AccumulateScaled(const TBaseVectorList* list2, float factor);
  void AngleLerp(const TBaseVectorList* list1, const TBaseVectorList* list2, float t);
  void Combine(const TBaseVectorList* list2, float factor);

  void WriteToFiler(TVirtualWriter* writer) const override;
  void ReadFromFiler(TVirtualReader* reader) override;

 protected:
  using TBaseList::TBaseList;
  TAffineVector& ItemXYZ(int i) { return *static_cast<TAffineVector*>(ItemAddress(i)); }
  const TAffineVector& ItemXYZ(int i) const {
    return *static_cast<const TAffineVector*>(ItemAddress(i));
  }
};

class TAffineVectorList : public TBaseVectorList {
 public:
  KV_PERSISTENT_OBJECT(TAffineVectorList)
  bool HoldsItemsOf(const TBaseList& source) const override {
    return dynamic_cast<const TAffineVectorList*>(&source) != nullptr;
  }
  TAffineVectorList() : TBaseVectorList(sizeof(TAffineVector)) {}
  TAffineVector* List() { return static_cast<TAffineVector*>(BaseList()); }
  int Add(const TAffineVector& v);
  void AddTriple(const TAffineVector& a, const TAffineVector& b, const TAffineVector& c);
  int AddTexPoint(const TTexPoint& tp);
  void AddList(const TAffineVectorList* list);
  const TAffineVector& Get(int i) const { return ItemXYZ(i); }
  void Put(int i, const TAffineVector& v) { ItemXYZ(i) = v; }
  TAffineVector& operator[](int i) { return ItemXYZ(i); }
  const TAffineVector& operator[](int i) const { return ItemXYZ(i); }
  int IndexOf(const TAffineVector& v) const;  // bit-identical match, -1 when none
  int FindOrAdd(const TAffineVector& v);
  void Translate(const TAffineVector& delta) override;
  void Normalize() override;
  void Lerp(const TBaseVectorList* list1, const TBaseVectorList* list2, float t) override;
  void Scale(float factor);
  void ScaleByVector(const TAffineVector& v);
  // Component-wise, as ScaleByVector.
  void Scale(const TAffineVector& v) { ScaleByVector(v); }
};

class TVectorList : public TBaseVectorList {
 public:
  KV_PERSISTENT_OBJECT(TVectorList)
  bool HoldsItemsOf(const TBaseList& source) const override {
    return dynamic_cast<const TVectorList*>(&source) != nullptr;
  }
  TVectorList() : TBaseVectorList(sizeof(TVector)) {}
  TVector* List() { return static_cast<TVector*>(BaseList()); }
  int Add(const TVector& v);
  int AddAffine(const TAffineVector& v, float w);
  int AddPoint(const TAffineVector& v);
  int AddPointXYZ(float x, float y, float z);
  const TVector& Get(int i) const { return *static_cast<const TVector*>(ItemAddress(i)); }
  void Put(int i, const TVector& v) { *static_cast<TVector*>(ItemAddress(i)) = v; }
  TVector& operator[](int i) { return *static_cast<TVector*>(ItemAddress(i)); }
  void Lerp(const TBaseVectorList* list1, const TBaseVectorList* list2, float t) override;
};

class TQuaternionList : public TBaseVectorList {
 public:
  KV_PERSISTENT_OBJECT(TQuaternionList)
  bool HoldsItemsOf(const TBaseList& source) const override {
    return dynamic_cast<const TQuaternionList*>(&source) != nullptr;
  }
  TQuaternionList() : TBaseVectorList(sizeof(TQuaternion)) {}
  TQuaternion* List() { return static_cast<TQuaternion*>(BaseList()); }
  const TQuaternion& Get(int i) const { return *static_cast<const TQuaternion*>(ItemAddress(i)); }
  void Put(int i, const TQuaternion& q) { *static_cast<TQuaternion*>(ItemAddress(i)) = q; }
  void Lerp(const TBaseVectorList* list1, const TBaseVectorList* list2, float t) override;
  void AccumulateScaled(const TBaseVectorList* list2, float factor) override;
};

class TTexPointList : public TBaseList {
 public:
  KV_PERSISTENT_OBJECT(TTexPointList)
  bool HoldsItemsOf(const TBaseList& source) const override {
    return dynamic_cast<const TTexPointList*>(&source) != nullptr;
  }
  TTexPointList() : TBaseList(sizeof(TTexPoint)) {}
  TTexPoint* List() { return static_cast<TTexPoint*>(BaseList()); }
  int Add(float s, float t);
  const TTexPoint& Get(int i) const { return *static_cast<const TTexPoint*>(ItemAddress(i)); }
  void Put(int i, const TTexPoint& tp) { *static_cast<TTexPoint*>(ItemAddress(i)) = tp; }
};

class TIntegerList : public TBaseList {
 public:
  KV_PERSISTENT_OBJECT(TIntegerList)
  bool HoldsItemsOf(const TBaseList& source) const override {
    return dynamic_cast<const TIntegerList*>(&source) != nullptr;
  }
  TIntegerList() : TBaseList(sizeof(std::int32_t)) {}
  std::int32_t* List() { return static_cast<std::int32_t*>(BaseList()); }
  int Add(std::int32_t v);
  void AddPair(std::int32_t a, std::int32_t b);
  void AddTriple(std::int32_t a, std::int32_t b, std::int32_t c);
  std::int32_t Get(int i) const { return *static_cast<const std::int32_t*>(ItemAddress(i)); }
  void Put(int i, std::int32_t v) { *static_cast<std::int32_t*>(ItemAddress(i)) = v; }
};

class TSingleList : public TBaseList {
 public:
  KV_PERSISTENT_OBJECT(TSingleList)
  bool HoldsItemsOf(const TBaseList& source) const override {
    return dynamic_cast<const TSingleList*>(&source) != nullptr;
  }
  TSingleList() : TBaseList(sizeof(float)) {}
  float* List() { return static_cast<float*>(BaseList()); }
  int Add(float v);
  float Get(int i) const { return *static_cast<const float*>(ItemAddress(i)); }
  void Put(int i, float v) { *static_cast<float*>(ItemAddress(i)) = v; }
};

class TByteList : public TBaseList {
 public:
  KV_PERSISTENT_OBJECT(TByteList)
  bool HoldsItemsOf(const TBaseList& source) const override {
    return dynamic_cast<const TByteList*>(&source) != nullptr;
  }
  TByteList() : TBaseList(1) {}
  std::uint8_t* List() { return static_cast<std::uint8_t*>(BaseList()); }
  int Add(std::uint8_t v);
  std::uint8_t Get(int i) const { return *static_cast<const std::uint8_t*>(ItemAddress(i)); }
  void Put(int i, std::uint8_t v) { *static_cast<std::uint8_t*>(ItemAddress(i)) = v; }
};

// Sorts the 32-bit items of keys (ItemSize 4) between startIndex and endIndex inclusive,
// ascending as signed 32-bit integers, moving the items of objects in step. For non-negative
// floats in a TSingleList the integer order is the value order: the scene's distance sort
// relies on it.
void QuickSortLists(int startIndex, int endIndex, TBaseList* keys, TPersistentObjectList* objects);

}  // namespace kv::scene
