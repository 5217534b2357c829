// kt image put through the checks every save must pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/KtProcess.h"
#include "support/SafeSaves.h"

namespace {

namespace fs = std::filesystem;
namespace saves = kttest::safe_saves;

const fs::path kPicture = fs::path(KT_TEST_DATA) / "ui" / "bmp" / "rgb24-bottom-up.bmp";

// The save that the shared checks run against targets of their choice. Exit code 0 alone is not
// success: the target must also begin with BM, the signature of a BMP file.
bool Disable(const fs::path& target) {
  const kttest::KtResult r = kttest::RunKt({"image", "disable", kPicture, target});
  return r.ExitCode == 0 && kttest::ReadFile(target).starts_with("BM");
}

TEST(KtImage, SavesSafelyWhateverStandsInTheFolder) {
  saves::ExpectSafeSaves(Disable);
}

TEST(KtImage, AFullDiskKeepsTheOldPicture) {
  saves::ExpectFullDiskKeepsTheOldFile(Disable);
}

}  // namespace
