#include "tools/process.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
extern char** environ;
#endif

namespace snag::process {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr char kPathSeparator = ';';
constexpr std::string_view kProgramSuffix = ".exe";
#else
constexpr char kPathSeparator = ':';
constexpr std::string_view kProgramSuffix = "";
#endif

std::string temp_directory() {
  std::error_code ec;
  const fs::path dir = fs::temp_directory_path(ec);
  return ec ? std::string(".") : dir.string();
}

bool write_all(const std::string& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  out.close();
  return !out.fail();
}

bool is_program(const fs::path& candidate) {
  std::error_code ec;
  if (!fs::is_regular_file(candidate, ec)) return false;
#ifdef _WIN32
  return true;
#else
  return access(candidate.c_str(), X_OK) == 0;
#endif
}

// An empty name stands for the null device.
std::string device_or(const std::string& path) {
#ifdef _WIN32
  return path.empty() ? "NUL" : path;
#else
  return path.empty() ? "/dev/null" : path;
#endif
}

#ifdef _WIN32

// One argument as the C runtime's command-line parser reads it back: quoted when it holds a
// blank or a quote, with the backslashes before a quote (and before the closing one) doubled.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

// This process's environment block with PATH replaced: `NAME=value` strings, each ended by a
// NUL, and one more NUL after the last. Names are compared without case, as Windows does.
std::string environment_with_path(const std::string& path) {
  std::string block;
  if (char* env = GetEnvironmentStringsA()) {
    for (const char* e = env; *e; e += std::strlen(e) + 1) {
      const std::string_view entry(e);
      if (entry.size() >= 5 && _strnicmp(e, "PATH=", 5) == 0) continue;
      block.append(entry);
      block += '\0';
    }
    FreeEnvironmentStringsA(env);
  }
  block += "PATH=" + path;
  block += '\0';
  block += '\0';
  return block;
}

HANDLE open_inheritable(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int run_program(const Command& command) {
  HANDLE handles[3] = {open_inheritable(device_or(command.stdin_path), false),
                       open_inheritable(device_or(command.stdout_path), true),
                       open_inheritable(device_or(command.stderr_path), true)};
  int status = -1;
  if (handles[0] != INVALID_HANDLE_VALUE && handles[1] != INVALID_HANDLE_VALUE &&
      handles[2] != INVALID_HANDLE_VALUE) {
    std::string line;
    for (const std::string& arg : command.argv) line += (line.empty() ? "" : " ") + quoted(arg);
    std::string environment;
    if (command.path_variable) environment = environment_with_path(*command.path_variable);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles[0];
    startup.hStdOutput = handles[1];
    startup.hStdError = handles[2];
    PROCESS_INFORMATION child{};
    if (CreateProcessA(command.argv[0].c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                       environment.empty() ? nullptr : environment.data(), nullptr, &startup,
                       &child)) {
      WaitForSingleObject(child.hProcess, INFINITE);
      DWORD code = 0;
      if (GetExitCodeProcess(child.hProcess, &code)) status = static_cast<int>(code);
      CloseHandle(child.hThread);
      CloseHandle(child.hProcess);
    }
  }
  for (HANDLE h : handles) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  return status;
}

#else

// Everything the child needs is prepared here, before fork: between fork and exec only calls
// that are safe in a child of a threaded process are made (dup2, fcntl, execve, _exit).
int run_program(const Command& command) {
  const int fds[3] = {open(device_or(command.stdin_path).c_str(), O_RDONLY | O_CLOEXEC),
                      open(device_or(command.stdout_path).c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
                      open(device_or(command.stderr_path).c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
  int status = -1;
  if (fds[0] >= 0 && fds[1] >= 0 && fds[2] >= 0) {
    std::vector<char*> argv;
    for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> owned;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
      if (!command.path_variable || std::string_view(*e).substr(0, 5) != "PATH=") {
        envp.push_back(*e);
      }
    }
    if (command.path_variable) {
      owned.push_back("PATH=" + *command.path_variable);
      envp.push_back(owned.back().data());
    }
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      // dup2 clears close-on-exec on the copies, so only these three reach the program. A file
      // opened where this process had descriptor k closed already is k, and dup2 onto itself
      // leaves close-on-exec set: that one is cleared here. (Each fds[k] is at least k, so no
      // dup2 overwrites a descriptor a later one still copies.)
      for (int k = 0; k < 3; ++k) {
        if (fds[k] == k ? fcntl(k, F_SETFD, 0) < 0 : dup2(fds[k], k) < 0) _exit(127);
      }
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (pid > 0) {
      int wait_status = 0;
      pid_t waited;
      while ((waited = waitpid(pid, &wait_status, 0)) < 0 && errno == EINTR) {
      }
      if (waited == pid && WIFEXITED(wait_status)) status = WEXITSTATUS(wait_status);
    }
  }
  for (const int fd : fds) {
    if (fd >= 0) close(fd);
  }
  return status;
}

#endif

}  // namespace

TempFile::TempFile(std::string_view contents) {
#ifdef _WIN32
  char name[MAX_PATH];
  if (GetTempFileNameA(temp_directory().c_str(), "snw", 0, name) == 0) return;
  std::string path = name;
#else
  std::string path = (fs::path(temp_directory()) / "snagwell-XXXXXX").string();
  const int fd = mkstemp(path.data());
  if (fd < 0) return;
  close(fd);
#endif
  if (write_all(path, contents)) {
    path_ = std::move(path);
  } else {
    std::remove(path.c_str());
  }
}

TempFile::~TempFile() {
  if (!path_.empty()) std::remove(path_.c_str());
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

std::string find_program(std::string_view name, std::string_view search) {
  const std::string file = std::string(name) + std::string(kProgramSuffix);
  while (true) {
    const std::size_t end = search.find(kPathSeparator);
    const std::string_view dir = search.substr(0, end);
    // An empty entry is the current directory, as the shell reads PATH.
    const fs::path candidate = fs::path(dir.empty() ? std::string_view(".") : dir) / file;
    if (is_program(candidate)) return candidate.string();
    if (end == std::string_view::npos) return {};
    search.remove_prefix(end + 1);
  }
}

std::string find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  return path ? find_program(name, path) : std::string();
}

int run(const Command& command) {
  if (command.argv.empty()) return -1;
  return run_program(command);
}

void binary_stdio() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

}  // namespace snag::process
