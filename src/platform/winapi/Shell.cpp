/*
 * Opens a file by starting the configured command as a child process, without waiting for it to
 * finish.
 */
#include <doZeraDazivod23/platform/winapi/Shell.h>

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>
#include <vector>

#include <doZeraDazivod23/platform/winapi/Settings.h>

extern char** environ;

namespace winapi {

namespace {
constexpr HINSTANCE SE_ERR_FNF = 2;
constexpr HINSTANCE SE_ERR_NOASSOC = 31;
// Callers of ShellExecute take a result above 32 as success, so 42 passes and both errors fall
// below.
constexpr HINSTANCE kStarted = 42;
}  // namespace

HINSTANCE ShellExecuteW(HWND, const rtl::String& operation, const rtl::String& file,
                        const rtl::String& parameters, const rtl::String&, int) {
  if (!operation.empty() && operation != u"open") return SE_ERR_NOASSOC;
  std::string program = rtl::StringToUtf8(Settings().OpenCommand);
  if (program.empty() || file.empty()) return SE_ERR_FNF;
  std::vector<std::string> args{program, rtl::StringToUtf8(file)};
  // The parameters stay one argument: "a b" is not split.
  if (!parameters.empty()) args.push_back(rtl::StringToUtf8(parameters));
  // These pointers lead into args, which must stay unchanged until the spawn call returns.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return SE_ERR_FNF;
  // Collects the child when it exits, so it does not linger as a zombie; its status is dropped.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return kStarted;
}

}  // namespace winapi
