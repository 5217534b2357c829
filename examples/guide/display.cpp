// Display scaling: sizes designed at 96 PPI moved to a 144 PPI monitor and back, and font
// heights for a density.
#include <cstdio>

#include <doZeraDazivod23/core/ktModule.h>
#include <doZeraDazivod23/core/ktUtils.h>
#include <doZeraDazivod23/ui/ktDPIAwareUtils.h>

int main() {
  Initialize();
  const winapi::TRect designed{10, 20, 110, 45};
  const winapi::TRect scaled = ktApplyPPI(designed, 144, 96);  // to 144 PPI from 96
  const winapi::TRect back = ktRevertPPI(scaled, 144, 96);
  std::printf("(%d,%d)-(%d,%d) at 144 PPI\n", scaled.Left, scaled.Top, scaled.Right, scaled.Bottom);

  // ktMulDiv rounds halves away from zero: 5 * 3 / 2 = 7.5 gives 8, -7.5 gives -8.
  std::printf("MulDiv %d %d\n", ktMulDiv(5, 3, 2), ktMulDiv(-5, 3, 2));
  // A 9-point font's pixel height (negative, as fonts carry it) moved from 96 to 120 PPI.
  const int32_t height = ktGetFontHeight(9, 120, 96);
  std::printf("9 pt at 120 PPI: height %d\n", height);

  const bool ok = scaled.Left == 15 && scaled.Right == 165 && back.Right == designed.Right &&
                  ktMulDiv(5, 3, 2) == 8 && height == -15;
  Finalize();
  return ok ? 0 : 1;
}
