// The unit ktTypes: geometry records shared with the library's callers. Each is packed: its
// fields follow one another without gaps (checked below). An extended-precision field is a
// long double, which the x86-64 ABI stores in 16 bytes (the 10-byte value and 6 bytes of
// padding inside the type), so TktPointF takes 32 bytes and TktRectF 64, not 20 and 40.
#pragma once

#include <cstddef>
#include <cstdint>

#include <doZeraDazivod23/core/ktExport.h>

// A point of extended-precision (80-bit x87) coordinates.
struct TktPointF {
  long double X;
  long double Y;
};

// A rectangle of extended-precision edges. TopLeft and BottomRight read and write the same
// storage as (Left, Top) and (Right, Bottom).
struct TktRectF {
  long double Left;
  long double Top;
  long double Right;
  long double Bottom;

  TktPointF TopLeft() const { return {Left, Top}; }
  void SetTopLeft(const TktPointF& p) {
    Left = p.X;
    Top = p.Y;
  }
  TktPointF BottomRight() const { return {Right, Bottom}; }
  void SetBottomRight(const TktPointF& p) {
    Right = p.X;
    Bottom = p.Y;
  }
};

// A rectangle of signed 32-bit edges.
struct TktPackedRect {
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;
};

static_assert(sizeof(TktPointF) == 2 * sizeof(long double) &&
              offsetof(TktPointF, Y) == sizeof(long double));
static_assert(sizeof(TktRectF) == 4 * sizeof(long double) &&
              offsetof(TktRectF, Bottom) == 3 * sizeof(long double));
static_assert(sizeof(TktPackedRect) == 16 && offsetof(TktPackedRect, Bottom) == 12);
