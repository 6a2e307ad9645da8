/*
 * Test helpers for the app and window tests. TempRunDirectory makes a temporary folder the run
 * directory for a test's life. The path helpers convert code page 936 text to a native UTF-8 path,
 * and the cipher helpers round-trip a file through the store under a password. ScriptedWindow
 * answers from queued values and records each message alongside the path box's text at that
 * moment.
 */
#include "tests/support/app_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/run_directory.h"
#include "base/cp936.h"
#include "store/file_store.h"

namespace inicrypt::testing {

// previous_ is declared before folder_, so it holds the current folder from before this change. A
// failed SetRunDirectory is recorded as a test failure, but the test carries on.
TempRunDirectory::TempRunDirectory() { EXPECT_TRUE(SetRunDirectory(folder_.Folder())); }

TempRunDirectory::~TempRunDirectory() {
  // A later test must not find itself in a removed folder.
  std::error_code ignored;
  // The destructor body runs before folder_ is destroyed, so the current folder moves out before
  // the temporary folder is removed.
  std::filesystem::current_path(previous_, ignored);
}

std::filesystem::path Native(const Text& path) {
  std::string utf8;
  // A failed conversion is recorded as a failure but is not fatal.
  EXPECT_TRUE(Cp936ToUtf8(path, &utf8)) << path;
  // As UTF-8 on every system (a plain char string is the ANSI code page on
  // Windows).
  return std::u8string(utf8.begin(), utf8.end());
}

std::string ReadFileBytes(const Text& path) { return ReadAll(Native(path)); }

void WriteFileBytes(const Text& path, std::string_view bytes) { WriteAll(Native(path), bytes); }

bool Exists(const Text& path) { return std::filesystem::exists(Native(path)); }

std::string Decipher(const Text& path, std::string_view password) {
  FileNumber file = OpenFile(path, OpenRead, ShareAll, password);
  EXPECT_NE(file, 0u) << path;
  // A failed open yields an empty string, which is indistinguishable from an empty plain text.
  if (file == 0) return {};
  int32_t length = 0;
  EXPECT_TRUE(IsOk(store::GetLength(file, &length)));
  std::string plain(static_cast<size_t>(length), '\0');
  int32_t got = 0;
  EXPECT_TRUE(IsOk(store::Read(file, plain.data(), length, &got)));
  EXPECT_EQ(got, length);
  CloseFile(file);
  return plain;
}

void WriteEnciphered(const Text& path, std::string_view password, std::string_view plain) {
  FileNumber file = OpenFile(path, CreateWrite, ShareAll, password);
  // ASSERT_NE returns from this function on failure, so file number 0 is never written or closed.
  ASSERT_NE(file, 0u) << path;
  EXPECT_TRUE(IsOk(store::Write(file, plain.data(), static_cast<int32_t>(plain.size()))));
  CloseFile(file);
}

namespace {

ControlText BoxText(bool closed, bool unrepresentable, const Text& box, Text* text) {
  text->clear();
  // Closed takes precedence over unrepresentable, and both leave *text empty.
  if (closed) return ControlText::kGone;
  if (unrepresentable) return ControlText::kUnrepresentable;
  *text = box;
  return ControlText::kOk;
}

}  // namespace

ControlText ScriptedWindow::PathText(Text* text) {
  return BoxText(closed, path_unrepresentable, path_box, text);
}

ControlText ScriptedWindow::PasswordText(Text* text) {
  return BoxText(closed, password_unrepresentable, password_box, text);
}

void ScriptedWindow::SetPathText(std::string_view text) {
  if (!closed) path_box = Text(text);
}

void ScriptedWindow::Tell(std::string_view message) {
  // The path box's text is stored with each message so tests can check what was shown alongside
  // it.
  messages.push_back({Text(message), false, path_box});
}

bool ScriptedWindow::AskYesNo(std::string_view question) {
  messages.push_back({Text(question), true, path_box});
  // The question is recorded even when no answer is queued, and the answer then defaults to No.
  if (answers.empty()) return false;
  const bool yes = answers.front();
  answers.pop_front();
  return yes;
}

FileChoice ScriptedWindow::ChooseFile(std::string_view folder, std::string_view filter,
                                      Text* file_name) {
  ++dialogs_opened;
  dialog.initial_folder = Text(folder);
  dialog.filter = Text(filter);
  const FileChoice choice = file_dialog ? file_dialog(dialog) : FileChoice::kCancelled;
  *file_name = dialog.file_name;
  return choice;
}

std::vector<Text> ScriptedWindow::MessageTexts() const {
  std::vector<Text> texts;
  for (const Message& m : messages) texts.push_back(m.text);
  return texts;
}

}  // namespace inicrypt::testing
