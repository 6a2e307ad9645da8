// The program on a real terminal: a pseudo-terminal is its stdout. Plain
// text is printed in the terminal's encoding, enciphered bytes never.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <signal.h>
#include <termios.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/convert.h"
#include "cli_test_support.h"

namespace inicrypt::cli::testing {
namespace {

using ::testing::HasSubstr;

struct TerminalRun {
  int code = -1;
  std::string shown;  // what the terminal received (stdout and stderr)
};

// Runs the program with args, its stdout and stderr a new pseudo-terminal,
// in the C.UTF-8 locale with INICRYPT_PASSWORD=pw.
TerminalRun RunOnTerminal(const std::vector<std::string>& args) {
  TerminalRun run;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << errno;
    return run;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    dup2(slave, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    close(slave);
    std::vector<char*> argv{const_cast<char*>(INICRYPT_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const char* env[] = {"LC_ALL=C.UTF-8", "INICRYPT_PASSWORD=pw", nullptr};
    execve(INICRYPT_PROGRAM, argv.data(), const_cast<char* const*>(env));
    _exit(127);
  }
  close(slave);
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      run.shown.append(buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child's side is closed
    }
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(CliTerminalTest, PlainTextInTheTerminalsEncodingAndNoCipher) {
  TempFolder folder;
  folder.Write("c.ini", Encipher(SampleConfiguration, "pw"));
  // The terminal turns LF into CR LF on its way out.
  auto crlf = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  };
  const TerminalRun decrypted = RunOnTerminal({"decrypt", folder.Path("c.ini")});
  EXPECT_EQ(decrypted.code, 0);
  EXPECT_EQ(decrypted.shown, crlf(Utf8(SampleConfiguration)));
  const TerminalRun sample = RunOnTerminal({"sample"});
  EXPECT_EQ(sample.code, 0);
  EXPECT_EQ(sample.shown, crlf(Utf8(SampleConfiguration)));

  folder.Write("p.ini", SampleConfiguration);
  const TerminalRun encrypted = RunOnTerminal({"encrypt", folder.Path("p.ini")});
  EXPECT_EQ(encrypted.code, 1);
  EXPECT_EQ(encrypted.shown,
            "inicrypt: encrypt: will not write enciphered bytes to a terminal; use -o FILE, or a "
            "pipe (| ...)\r\n");
  // Into a file, from the same terminal, it goes on.
  EXPECT_EQ(RunOnTerminal({"encrypt", folder.Path("p.ini"), "-o", folder.Path("o.ini")}).code, 0);
  EXPECT_EQ(folder.Read("o.ini"), Encipher(SampleConfiguration, "pw"));
}

// --password-fd reads the line a parent process hands over on a pipe, and
// nothing after it.
TEST(CliProcessTest, APasswordFromAnInheritedDescriptor) {
  TempFolder folder;
  folder.Write("c.ini", Encipher(SampleConfiguration, "piped"));
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(write(pipe_ends[1], "piped\nrest\n", 11), 11);
  close(pipe_ends[1]);
  int out_ends[2];
  ASSERT_EQ(pipe(out_ends), 0);
  const std::string path = folder.Path("c.ini");
  const pid_t child = fork();
  if (child == 0) {
    dup2(out_ends[1], STDOUT_FILENO);
    dup2(out_ends[1], STDERR_FILENO);
    const std::string fd = std::to_string(fcntl(pipe_ends[0], F_DUPFD, 20));  // clear of the others
    const char* argv[] = {INICRYPT_PROGRAM, "list", "--password-fd", fd.c_str(), path.c_str(),
                          nullptr};
    const char* env[] = {"LC_ALL=C.UTF-8", nullptr};
    execve(INICRYPT_PROGRAM, const_cast<char* const*>(argv), const_cast<char* const*>(env));
    _exit(127);
  }
  close(pipe_ends[0]);
  close(out_ends[1]);
  std::string shown;
  char buffer[4096];
  for (ssize_t got; (got = read(out_ends[0], buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<size_t>(got));
  }
  close(out_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_EQ(shown, Utf8("\xCE\xD2\xB5\xC4\xC5\xE4\xD6\xC3\n"        // 我的配置
                        "\xCE\xD2\xB5\xC4\xB3\xF6\xC6\xB7\n"        // 我的出品
                        "\xCE\xD2\xB5\xC4\xD7\xD4\xD3\xC9\xD4\xF6\xBC\xD3\n"));  // 我的自由增加
}

// Runs the program in a session of its own, with stdout and stderr on a
// pipe. With a terminal, a new pseudo-terminal is its controlling terminal
// (what /dev/tty opens) and typed is written to it; without, the program has
// no terminal at all, as under cron. Inherited descriptors stay open.
TerminalRun RunInSession(const std::vector<std::string>& args, bool terminal,
                         const std::string& typed = {}, bool asking = false) {
  TerminalRun run;
  int master = -1;
  int slave = -1;
  if (terminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << errno;
    return run;
  }
  int out[2];
  if (pipe(out) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    if (terminal) {
      close(master);
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, STDIN_FILENO);
    }
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(INICRYPT_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const char* env[] = {"LC_ALL=C.UTF-8", nullptr};
    execve(INICRYPT_PROGRAM, argv.data(), const_cast<char* const*>(env));
    _exit(127);
  }
  close(out[1]);
  if (terminal) {
    close(slave);
    // Asking turns echo off and drops what was typed before: type once it
    // is off (the terminal's settings show through its master side).
    for (int i = 0; asking && i < 3000; ++i) {
      termios settings{};
      if (tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) == 0) break;
      usleep(10000);
    }
    if (!typed.empty() && write(master, typed.data(), typed.size()) < 0) ADD_FAILURE() << errno;
  }
  // A program that waits for ever is ended after 30 s, and the test fails.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char buffer[4096];
  for (;;) {
    pollfd ready{out[0], POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program still runs";
      kill(child, SIGKILL);
      break;
    }
    if (poll(&ready, 1, 100) <= 0) continue;
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.shown.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (terminal) close(master);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const std::string kSectionsOfTheSample = Utf8(
    "\xCE\xD2\xB5\xC4\xC5\xE4\xD6\xC3\n\xCE\xD2\xB5\xC4\xB3\xF6\xC6\xB7\n"
    "\xCE\xD2\xB5\xC4\xD7\xD4\xD3\xC9\xD4\xF6\xBC\xD3\n");

// --password-file and --new-password-file read their file as a stream: a
// pipe (what <(pass show x) gives), a FIFO, the terminal itself.
TEST(CliProcessTest, PasswordFilesThatCannotSeek) {
  TempFolder folder;
  folder.Write("c.ini", Encipher(SampleConfiguration, "piped"));
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(write(pipe_ends[1], "piped\nmore\n", 11), 11);
  close(pipe_ends[1]);
  const std::string fd_path = "/dev/fd/" + std::to_string(pipe_ends[0]);
  TerminalRun run = RunInSession({"list", "--password-file", fd_path, folder.Path("c.ini")}, false);
  close(pipe_ends[0]);
  EXPECT_EQ(run.code, 0) << run.shown;
  EXPECT_EQ(run.shown, kSectionsOfTheSample);

  // A FIFO that a writer fills while the program waits on it; rekey's new
  // password comes from another one. The writer comes late, so that the
  // program has opened the FIFO before any writer has.
  const std::string fifo = folder.Path("old.fifo");
  const std::string new_fifo = folder.Path("new.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(new_fifo.c_str(), 0600), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    usleep(300 * 1000);
    for (const auto& [path, line] : {std::pair{fifo, "piped\n"}, std::pair{new_fifo, "fresh\n"}}) {
      const int fd = open(path.c_str(), O_WRONLY);
      if (fd < 0 || write(fd, line, 6) != 6) _exit(1);
      close(fd);
    }
    _exit(0);
  }
  run = RunInSession({"rekey", "--password-file", fifo, "--new-password-file", new_fifo,
                      folder.Path("c.ini")},
                     false);
  kill(writer, SIGKILL);  // in case the program never opened the FIFOs
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(run.code, 0) << run.shown;
  EXPECT_EQ(folder.Read("c.ini"), Encipher(SampleConfiguration, "fresh"));

  // The terminal: the line typed on it.
  run = RunInSession({"list", "--password-file", "/dev/tty", folder.Path("c.ini")}, true,
                     "fresh\n");
  EXPECT_EQ(run.code, 0) << run.shown;
  EXPECT_EQ(run.shown, kSectionsOfTheSample);
}

TEST(CliProcessTest, AskingForThePasswordWithAndWithoutATerminal) {
  TempFolder folder;
  folder.Write("c.ini", Encipher(SampleConfiguration, "typed"));
  TerminalRun run =
      RunInSession({"list", "--ask-password", folder.Path("c.ini")}, true, "typed\n", true);
  EXPECT_EQ(run.code, 0) << run.shown;
  EXPECT_EQ(run.shown, kSectionsOfTheSample);
  // As under cron: no terminal at all.
  run = RunInSession({"list", "--ask-password", folder.Path("c.ini")}, false);
  EXPECT_EQ(run.code, 1);
  EXPECT_THAT(run.shown, ::testing::StartsWith(
                             "inicrypt: list: --ask-password: there is no terminal to ask on ("));
  EXPECT_THAT(run.shown, HasSubstr("); give the password with --password-file F, --password-fd N "
                                   "or INICRYPT_PASSWORD\n"));
}

}  // namespace
}  // namespace inicrypt::cli::testing
