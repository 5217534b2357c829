// Runs the kt tool as a child process, as a user runs it, and collects what it printed.
// The test program defines KT_BINARY, the path of the kt executable.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#ifndef KT_BINARY
#error "KT_BINARY must name the kt executable"
#endif

extern char** environ;

namespace kttest {

struct KtResult {
  int ExitCode = -1;  // -1 when kt could not be started or did not exit normally
  std::string Out;
  std::string Err;
};

struct KtOptions {
  std::string Input;       // written to standard input, which is then closed
  std::string StdinPath;   // when set, standard input is this file opened for reading
  std::string StdoutPath;  // when set, standard output goes to this file, not to Out
};

namespace detail {

// Pumps input into the child and drains its output pipes together, so that neither side
// blocks on a full pipe whatever the sizes. Each fd is closed once done; -1 means unused.
inline void Pump(int in, const std::string& input, int out, std::string& outText, int err,
                 std::string& errText) {
  size_t written = 0;
  if (in >= 0 && input.empty()) {
    ::close(in);
    in = -1;
  }
  while (in >= 0 || out >= 0 || err >= 0) {
    pollfd fds[3] = {{in, POLLOUT, 0}, {out, POLLIN, 0}, {err, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << errno;
      break;
    }
    if (in >= 0 && fds[0].revents != 0) {
      const ssize_t n = ::write(in, input.data() + written, input.size() - written);
      // kt may exit without reading its input (bad arguments): a broken pipe ends the input.
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        EXPECT_EQ(errno, EPIPE) << "writing kt's standard input";
        written = input.size();
      }
      if (written == input.size()) {
        ::close(in);
        in = -1;
      }
    }
    for (int i = 1; i < 3; ++i) {
      int& fd = i == 1 ? out : err;
      if (fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 1 ? outText : errText).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        ::close(fd);
        fd = -1;
      }
    }
  }
}

inline void CloseBoth(int (&fds)[2]) {
  for (int& fd : fds)
    if (fd >= 0) ::close(fd);
}

}  // namespace detail

// Runs KT_BINARY with args and waits for it. Standard error is always captured; standard
// input and output are pipes unless options name a file for them. runUnder, when given, is
// a program (a path) and its arguments that kt runs under, for example setpriv to run it as
// another user.
inline KtResult RunKt(std::vector<std::string> args, const KtOptions& options = {},
                      const std::vector<std::string>& runUnder = {}) {
  // Writing to a child that already exited must give EPIPE, not end the test program.
  ::signal(SIGPIPE, SIG_IGN);
  args.insert(args.begin(), KT_BINARY);
  args.insert(args.begin(), runUnder.begin(), runUnder.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  KtResult r;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  const bool pipeIn = options.StdinPath.empty(), pipeOut = options.StdoutPath.empty();
  if ((pipeIn && ::pipe2(in, O_CLOEXEC) != 0) || (pipeOut && ::pipe2(out, O_CLOEXEC) != 0) ||
      ::pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << errno;
    detail::CloseBoth(in);
    detail::CloseBoth(out);
    detail::CloseBoth(err);
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (pipeIn)
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, options.StdinPath.c_str(), O_RDONLY, 0);
  if (pipeOut)
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, options.StdoutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends; ours stay open for the pump.
  for (int* fd : {&in[0], &out[1], &err[1]})
    if (*fd >= 0) ::close(*fd);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot run " << argv[0] << ": error " << spawned;
    for (int fd : {in[1], out[0], err[0]})
      if (fd >= 0) ::close(fd);
    return r;
  }
  detail::Pump(in[1], options.Input, out[0], r.Out, err[0], r.Err);
  int status = 0;
  pid_t waited;
  do waited = ::waitpid(pid, &status, 0);
  while (waited < 0 && errno == EINTR);
  r.ExitCode = waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// RunKt with input written to standard input.
inline KtResult RunKtWithInput(std::vector<std::string> args, const std::string& input) {
  KtOptions options;
  options.Input = input;
  return RunKt(std::move(args), options);
}

// RunKt with standard input opened on the file at path.
inline KtResult RunKtFrom(std::vector<std::string> args, const std::string& path) {
  KtOptions options;
  options.StdinPath = path;
  return RunKt(std::move(args), options);
}

}  // namespace kttest
