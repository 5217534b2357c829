// Test data and the system's tools: pseudorandom bytes and text, external programs run
// through the shell, and a test fixture with a scratch folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/Files.h"

namespace kttest {

inline std::string Pseudorandom(size_t n, uint32_t seed = 1) {
  std::string s(n, '\0');
  for (auto& c : s) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

// Text that compresses well: words from a small vocabulary.
inline std::string Text(size_t n, uint32_t seed = 7) {
  static const char* kWords[] = {"alpha ", "beta ", "gamma ", "delta\n", "archive ", "stream "};
  std::string s;
  while (s.size() < n) {
    seed = seed * 1664525u + 1013904223u;
    s += kWords[(seed >> 16) % 6];
  }
  s.resize(n);
  return s;
}

inline bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; returns its exit status and fills out with its standard output.
inline int Run(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = pclose(pipe);
  if (out != nullptr) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A test with a scratch folder of its own, Dir.
class TempDirTest : public testing::Test {
 protected:
  TempDir Scratch;
  const fs::path& Dir = Scratch.Path();
};

#define KT_REQUIRE_TOOL(name) \
  if (!::kttest::HaveTool(name)) GTEST_SKIP() << name << " is not installed"

}  // namespace kttest
