// A progress bar on standard error, for the commands that work through many entries: drawn
// only when standard error is a terminal, so that a log or a pipe never receives it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace kt {

class ProgressBar {
 public:
  // A bar for total steps; shown only when standard error is a terminal and shown is true.
  explicit ProgressBar(int64_t total, bool shown = true)
      : FTotal(total), FShown(shown && ::isatty(STDERR_FILENO) == 1) {}

  bool Shown() const { return FShown; }
  // The number of steps, when it is known only as the work goes.
  void SetTotal(int64_t total) { FTotal = total; }

  // One step done. The line is redrawn when what it shows changes: the filled part, or the
  // count while there are few steps; the last step ends the line.
  void Step() {
    if (!FShown) return;
    ++FDone;
    const int filled = Filled(FDone);
    if (FDone < FTotal && filled == FDrawn && FTotal > kEveryStep) return;
    FDrawn = filled;
    std::fprintf(stderr, "\r[%s%s] %lld/%lld",
                 std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kWidth - filled), ' ').c_str(),
                 static_cast<long long>(FDone), static_cast<long long>(FTotal));
    if (FDone >= FTotal) std::fprintf(stderr, "\n");
    std::fflush(stderr);
  }

 private:
  static constexpr int kWidth = 30;
  // Up to this many steps, every step is drawn.
  static constexpr int64_t kEveryStep = 1000;

  int Filled(int64_t done) const {
    return FTotal > 0 ? static_cast<int>(done * kWidth / FTotal) : kWidth;
  }

  int64_t FTotal;
  bool FShown;
  int64_t FDone = 0;
  int FDrawn = -1;
};

}  // namespace kt
