// Runs the project's programs from tests, the same way on every platform:
// either one program with its arguments (started directly, no shell), or a
// command line through the system's command shell when a test needs what
// only a shell gives (pipes, redirections). Standard output and errors go
// through files, so that neither can fill up and block the program, and
// come back as bytes, exactly as written.
//
// Programs are named without their platform suffix ("zmdump"); the build
// puts every program beside the test programs.
#ifndef ARLAN_TESTS_SUPPORT_PROGRAM_RUNNER_H
#define ARLAN_TESTS_SUPPORT_PROGRAM_RUNNER_H

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/loader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace arlan_test {

struct program_result {
  int status;  // the exit code, or -1 when the program did not run or end normally
  std::string out;
  std::string err;
};

// A file's path in the folder of the running test program.
inline std::string path_beside(const std::string& file) {
  char path[4096];
  if (!platform::path_beside_executable(file.c_str(), path, sizeof path)) return file;
  return path;
}

// The path of one of the project's programs.
inline std::string program_path(const std::string& name) {
#ifdef _WIN32
  return path_beside(name + ".exe");
#else
  return path_beside(name);
#endif
}

inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Text without its CRs: Windows programs end their lines with CR LF.
inline std::string without_cr(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

namespace detail {

// Names of the files a run's output and errors go to: one pair per test
// process, since test programs run side by side in one folder.
inline std::string capture_name(const char* what) {
#ifdef _WIN32
  const unsigned long process = GetCurrentProcessId();
#else
  const unsigned long process = static_cast<unsigned long>(getpid());
#endif
  return "program_runner_" + std::to_string(process) + "." + what;
}

inline std::string out_path() { return path_beside(capture_name("out")); }
inline std::string err_path() { return path_beside(capture_name("err")); }

inline program_result collect(int status) {
  program_result r;
  r.status = status;
  r.out = file_bytes(out_path());
  r.err = file_bytes(err_path());
  remove(out_path().c_str());
  remove(err_path().c_str());
  return r;
}

#ifdef _WIN32
// One argument of a command line as the C runtime's argument parsing gives
// it back whole: backslashes are literal except before a quote, where each
// is doubled and the quote escaped.
inline std::string quoted(const std::string& argument) {
  std::string out = "\"";
  unsigned int backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}
#endif

}  // namespace detail

// Runs the program with the arguments, standard input read from the file
// `input` (or inherited when it is empty).
inline program_result run_program(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const std::string& input = std::string()) {
  const std::string path = program_path(program);
  int status = -1;
#ifdef _WIN32
  std::string command = detail::quoted(path);
  for (const std::string& a : arguments) command += " " + detail::quoted(a);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, 0, TRUE};
  HANDLE out = CreateFileA(detail::out_path().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  HANDLE err = CreateFileA(detail::err_path().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  HANDLE in = input.empty() ? GetStdHandle(STD_INPUT_HANDLE)
                            : CreateFileA(input.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process;
  std::vector<char> line(command.begin(), command.end());
  line.push_back(0);
  if (CreateProcessA(0, line.data(), 0, 0, TRUE, 0, 0, 0, &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    status = static_cast<int>(code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  if (!input.empty()) CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
#else
  const std::string out_path = detail::out_path();
  const std::string err_path = detail::err_path();
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    if (!input.empty()) {
      const int in = open(input.c_str(), O_RDONLY);
      if (in < 0) _exit(127);
      dup2(in, 0);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(0);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  int wait_status = 0;
  if (child > 0 && waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status))
    status = WEXITSTATUS(wait_status);
#endif
  return detail::collect(status);
}

// Runs a command line through the command shell. The current folder must be
// the programs' folder (the tests that use this run there): {name} in the
// line becomes the program `name` in it, and the output files are named
// there too, so that the line needs no quoting. Standard errors are caught;
// standard output too when catch_output is set, else the line sends it
// somewhere itself.
inline program_result run_shell(std::string command, const std::vector<std::string>& programs,
                                bool catch_output = true) {
  for (const std::string& name : programs) {
    const std::string key = "{" + name + "}";
#ifdef _WIN32
    const std::string path = name + ".exe";
#else
    const std::string path = "./" + name;
#endif
    for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, key.size(), path);
  }
  const std::string out = detail::capture_name("out");
  const std::string err = detail::capture_name("err");
  if (catch_output) command += " > " + out;
  command += " 2> " + err;
  const int raw = system(command.c_str());
#ifdef _WIN32
  const int status = raw;
#else
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  program_result r;
  r.status = status;
  r.out = catch_output ? file_bytes(out) : std::string();
  r.err = file_bytes(err);
  remove(out.c_str());
  remove(err.c_str());
  return r;
}

}  // namespace arlan_test

#endif  // ARLAN_TESTS_SUPPORT_PROGRAM_RUNNER_H
