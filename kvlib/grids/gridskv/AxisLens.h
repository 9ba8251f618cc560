#pragma once
// The rolling cell lengths of a grid axis (part of the unit GridsKv): a sequence of non-negative
// lengths with their 64-bit starts, kept in a counted B+ tree (each node knows its cell count and
// its length sum). Reading or changing a length, reading a start, finding the cell at a position,
// inserting or removing cells anywhere all cost O(log n), plus the cells inserted, so a row added
// in the middle of a million rows shifts no array and stales no position.
//
// Indexes are checked by the axis, not here.

#include <memory>
#include <vector>

#include "framework/System.h"

class TAxisLensKv {
 public:
  TAxisLensKv();
  ~TAxisLensKv();
  TAxisLensKv(const TAxisLensKv&) = delete;
  TAxisLensKv& operator=(const TAxisLensKv&) = delete;

  Integer Count() const;
  // The sum of all lengths.
  Int64 Total() const;
  Integer Get(Integer Index) const;
  void Set(Integer Index, Integer Value);
  // The sum of the lengths before Index (0 .. Count).
  Int64 StartOf(Integer Index) const;
  // The first cell whose end (start + length) lies past Pos, or Count when none does.
  Integer FirstEndingAfter(Int64 Pos) const;
  // Count cells of length Value before Index (Index may be the count).
  void Insert(Integer Index, Integer Count, Integer Value);
  void Delete(Integer Index, Integer Count);
  // The cell's length moves to ToIndex; those between shift one place toward FromIndex.
  void Move(Integer FromIndex, Integer ToIndex);
  // New cells at the end take Value.
  void Resize(Integer NewCount, Integer Value);

  struct TNode;

 private:
  struct TFinger;
  struct TFingers;
  // The leaf holding Index, with the index and position it starts at (kept for the next calls).
  const TFinger& Locate(Integer Index) const;

  std::unique_ptr<TNode> FRoot;
  std::unique_ptr<TFingers> FFingers;
};
