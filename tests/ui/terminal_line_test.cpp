// Started from a terminal, the window says there where it keeps its files;
// its own texts stay as they are.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/support.h"

namespace inicrypt::ui {
namespace {

TEST(TerminalLineTest, TheWindowSaysWhereItsFilesAre) {
  testing::TempFolder folder;
  // A copy in a folder of the user's own keeps its files beside itself; with
  // config.ini there, no question comes first.
  const std::filesystem::path program = folder.path() / "inicrypt-gui";
  std::filesystem::copy_file(INICRYPT_GUI_PROGRAM, program);
  folder.Write("config.ini", "");
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0) << errno;
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    dup2(slave, STDERR_FILENO);
    close(slave);
    const std::string path = program.string();
    const char* argv[] = {path.c_str(), nullptr};
    const char* env[] = {"LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=offscreen", nullptr};
    execve(path.c_str(), const_cast<char* const*>(argv), const_cast<char* const*>(env));
    _exit(127);
  }
  close(slave);
  // The line comes before the window shows; the window then waits for the
  // user, and is ended here.
  std::string shown;
  char buffer[512];
  const std::string prefix = "inicrypt-gui: ";
  auto line_start = [&] { return shown.find(prefix); };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line_start() == std::string::npos || shown.find('\n', line_start()) == std::string::npos) {
    // A window that says nothing waits for the user: give up in time.
    pollfd wait{master, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline || poll(&wait, 1, 200) < 0) break;
    if ((wait.revents & (POLLIN | POLLHUP)) == 0) continue;
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    shown.append(buffer, static_cast<size_t>(got));
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  close(master);
  ASSERT_NE(line_start(), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(line_start(), shown.find('\n', line_start()) + 1 - line_start()),
            "inicrypt-gui: config.ini, 解密后config.ini and 样板config.ini are kept in " +
                folder.Folder() + "\r\n");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"config.ini", "inicrypt-gui"}));
}

}  // namespace
}  // namespace inicrypt::ui
