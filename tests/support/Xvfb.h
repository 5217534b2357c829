// A private X server for a test: Xvfb on a display number it picks itself (-displayfd),
// stopped with the fixture; the X tools (xdotool, xrandr, xrdb) run against it; the window
// system setting points the platform at it. Tests skip, saying why, where Xvfb is missing.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <doZeraDazivod23/platform/vcl/Forms.h>
#include <doZeraDazivod23/platform/winapi/Display.h>
#include <doZeraDazivod23/platform/winapi/Settings.h>
#include "platform/vcl/WindowBackendInterface.h"

extern char** environ;

namespace kttest {

// The path of a program on PATH, empty when there is none.
inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(at, end - at) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

// Runs a program with DISPLAY set to display and waits for it; its exit code (-1 when it
// could not start or did not exit), and its standard output in out when given.
inline int RunWithDisplay(const std::string& display, const std::vector<std::string>& argv,
                          std::string* out = nullptr) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  env.push_back("DISPLAY=" + display);
  std::vector<char*> envp, args;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (std::string& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    return -1;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (out != nullptr) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TXvfb {
 public:
  TXvfb() = default;
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  ~TXvfb() { Stop(); }

  // Starts the server with one screen of the size (WIDTHxHEIGHTxDEPTH); false, with the
  // reason in Error(), when it does not come up within 10 s.
  bool Start(const std::string& screen = "1920x1080x24") {
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) return Fail("Xvfb is not installed (Debian package xvfb)");
    int fds[2];
    if (::pipe(fds) != 0) return Fail("pipe failed");
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // -noreset: monitors and resources set by a tool stay when the tool disconnects.
    std::vector<std::string> argv = {xvfb,        "-displayfd", std::to_string(fds[1]),
                                     "-screen",   "0",          screen,
                                     "-nolisten", "tcp",        "-noreset"};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&FPid, xvfb.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      FPid = 0;
      return Fail("Xvfb could not be started");
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c[16];
      const ssize_t n = ::read(fds[0], c, sizeof c);
      if (n <= 0) break;
      number.append(c, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      Stop();
      return Fail("Xvfb did not report its display");
    }
    FName = ":" + number.substr(0, number.find('\n'));
    return true;
  }

  void Stop() { Kill(SIGTERM); }

  // Ends the server with the signal (as a user or the system would) and waits for it.
  void Kill(int signal) {
    if (FPid <= 0) return;
    ::kill(FPid, signal);
    int status = 0;
    while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
    }
    FPid = 0;
  }

  const std::string& Name() const { return FName; }
  const std::string& Error() const { return FError; }

  // Runs an X tool against this server: its exit code, its output in out.
  int Run(const std::vector<std::string>& argv, std::string* out = nullptr) const {
    return RunWithDisplay(FName, argv, out);
  }

 private:
  bool Fail(const std::string& why) {
    FError = why;
    return false;
  }

  pid_t FPid = 0;
  std::string FName;
  std::string FError;
};

// Polls check() until it holds, from any thread; false after timeoutMs without.
inline bool WaitFor(const std::function<bool()>& check, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!check()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Runs the calling thread's messages until done() holds; false after timeoutMs without.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    vcl::Application().ProcessMessages();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Points the platform's window system at the server (X11) with the server's display
// settings, and back to headless defaults at the end.
class TX11Session {
 public:
  explicit TX11Session(const std::string& display) {
    winapi::ResetDisplaySettings();
    winapi::Settings().WindowSystem = winapi::TWindowSystem::X11;
    winapi::Settings().DisplayName = display;
    if (auto backend = vcl::CurrentWindowBackend()) backend->ReadDisplaySettings();
  }
  TX11Session(const TX11Session&) = delete;
  TX11Session& operator=(const TX11Session&) = delete;
  ~TX11Session() {
    winapi::Settings().WindowSystem = winapi::TWindowSystem::Headless;
    winapi::Settings().DisplayName.clear();
    vcl::CurrentWindowBackend();  // lets the X11 backend go
    winapi::Settings().WindowSystem = winapi::TWindowSystem::Auto;
    winapi::ResetDisplaySettings();
  }
};

}  // namespace kttest
