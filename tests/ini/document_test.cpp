// IniDocument, the public face of the INI engine: opening, the answers, the
// texts in UTF-8, and saving only over the file it read.
#include <gtest/gtest.h>

#include <inicrypt/inicrypt.h>

#include <string>
#include <vector>

#include "base/cp936.h"
#include "ini/ini.h"
#include "ini_test_support.h"

namespace inicrypt {
namespace {

using testing::TempFolder;

constexpr std::string_view kPassword = "73580647";

std::string Enciphered(std::string text) {
  ini::TransformText(kPassword, &text);
  return text;
}

TEST(IniDocumentTest, AnswersAsTheLayoutReads) {
  const std::string text =
      "x=before any header\r\n[Main]\r\nname = one\r\nname=two\r\nempty=\r\n"
      "empty=late\r\n[ other ]\r\nk=1\r\n[main]\r\nname=three\r\n";
  IniDocument doc;
  ASSERT_TRUE(IniDocument::FromBytes(Enciphered(text), kPassword, &doc).ok());
  std::vector<std::string> sections;
  ASSERT_TRUE(doc.Sections(&sections).ok());
  EXPECT_EQ(sections, (std::vector<std::string>{"Main", "other", "main"}));
  std::vector<std::string> keys;
  EXPECT_TRUE(doc.Keys("MAIN", &keys).found());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "name", "empty", "empty"}));
  EXPECT_TRUE(doc.Keys("other", &keys).not_found());  // "[ other ]" is listed, not found
  std::string value;
  EXPECT_TRUE(doc.Get("main", "name", &value).found());
  EXPECT_EQ(value, " one");
  EXPECT_TRUE(doc.Get("main", "empty", &value).found());  // "empty=" passed over
  EXPECT_EQ(value, "late");
  EXPECT_TRUE(doc.Get("main", "Name", &value).not_found());
  std::vector<IniPair> pairs;
  ASSERT_TRUE(doc.Pairs(&pairs).ok());
  std::vector<std::string> seen;
  for (const IniPair& p : pairs) {
    seen.push_back(p.section + "|" + p.key + "|" + p.value + (p.duplicate ? "|dup" : ""));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Main|name| one", "Main|name|two|dup", "Main|empty|",
                                            "Main|empty|late|dup", "other|k|1|dup",
                                            "main|name|three|dup"}));
  EXPECT_EQ(doc.PlainText(), text);
  EXPECT_EQ(doc.Bytes(), Enciphered(text));
}

TEST(IniDocumentTest, RefusesATextWithoutAHeaderUnlessAsked) {
  const struct {
    std::string bytes;
    std::string_view password;
    IniOptions options;
    bool opens;
  } cases[] = {
      {Enciphered("[s]\r\nk=v\r\n"), "wrong", {}, false},
      {"k=v\r\n", "", {}, false},
      {Enciphered("[s]\r\nk=v\r\n"), "wrong", {.check_header = false}, true},
      {"", "", {}, true},
  };
  for (const auto& c : cases) {
    IniDocument doc;
    const Status opened = IniDocument::FromBytes(c.bytes, c.password, &doc, c.options);
    EXPECT_EQ(opened.ok(), c.opens) << opened.message();
    if (!c.opens) {
      EXPECT_EQ(opened.kind(), StatusKind::kNoSectionHeader);
    }
  }
}

TEST(IniDocumentTest, SavesOnlyOverTheFileItRead) {
  TempFolder folder;
  const std::string path = folder.Path("a.ini");
  IniDocument doc;
  EXPECT_FALSE(IniDocument::Open(path, kPassword, &doc).ok());  // missing
  ASSERT_TRUE(IniDocument::Open(path, kPassword, &doc, {.missing_is_empty = true}).ok());
  ASSERT_TRUE(doc.Set("s", "k", "1").ok());
  ASSERT_TRUE(doc.Save().ok());
  ASSERT_TRUE(doc.Set("s", "k", "2").ok());
  ASSERT_TRUE(doc.Save().ok());  // what it wrote last counts as read
  std::string value;
  ASSERT_TRUE(ReadIniValue(path, kPassword, "s", "k", &value).found());
  EXPECT_EQ(value, "2");

  // Another writer changes the file: the next save is refused, the file kept.
  ASSERT_TRUE(WriteIniValue(path, kPassword, "s", "other", "x").ok());
  const std::optional<std::string> changed = testing::TryReadAll(path);
  ASSERT_TRUE(doc.Set("s", "k", "3").ok());
  const Status saved = doc.Save();
  EXPECT_FALSE(saved.ok());
  EXPECT_NE(saved.message().find("changed since it was read"), std::string::npos);
  EXPECT_EQ(saved.kind(), StatusKind::kFileChanged);
  EXPECT_EQ(testing::TryReadAll(path), changed);

  // SaveAs writes whatever the target held, and the document follows it.
  const std::string copy = folder.Path("b.ini");
  ASSERT_TRUE(doc.SaveAs(copy).ok());
  EXPECT_EQ(doc.path(), copy);
  EXPECT_EQ(testing::TryReadAll(copy), doc.Bytes());
  IniDocument unsaved;
  EXPECT_FALSE(unsaved.Save().ok());  // belongs to no file
}

TEST(IniDocumentTest, TheWholeTextAndThePasswordCanBeReplaced) {
  TempFolder folder;
  const std::string path = folder.Path("a.ini");
  testing::WriteAll(path, Enciphered("[s]\r\nk=1\r\n"));
  IniDocument doc;
  ASSERT_TRUE(IniDocument::Open(path, kPassword, &doc).ok());
  const std::string text = "; kept as it stands\n[s]\r\nk=2\rx\n[s]\n";
  doc.SetPlainText(text);
  EXPECT_EQ(doc.PlainText(), text);
  std::string value;
  EXPECT_TRUE(doc.Get("s", "k", &value).found());
  EXPECT_EQ(value, "2\rx");
  ASSERT_TRUE(doc.SetPassword("new").ok());
  ASSERT_TRUE(doc.Save().ok());
  std::string expected = text;
  ini::TransformText("new", &expected);
  EXPECT_EQ(testing::TryReadAll(path), expected);

  doc.Wipe();
  EXPECT_EQ(doc.PlainText(), "");
  EXPECT_EQ(doc.path(), path);
}

// A password with a NUL byte would be taken as cut short there ("73580647"
// then opens the file, "\0..." reads it as plain): every entry point that
// takes a password refuses it, in either encoding, and nothing changes.
TEST(IniDocumentTest, APasswordWithANulByteIsRefused) {
  TempFolder folder;
  const std::string path = folder.Path("a.ini");
  const std::string bytes = Enciphered("[s]\r\nk=1\r\n");
  testing::WriteAll(path, bytes);
  using namespace std::string_literals;
  for (const std::string& password : {"73580647\0x"s, "\0"s + "73580647"}) {
    for (const TextEncoding encoding : {TextEncoding::kCp936, TextEncoding::kUtf8}) {
      const IniOptions options{.encoding = encoding};
      IniDocument doc;
      std::string value;
      const Status statuses[] = {
          IniDocument::Open(path, password, &doc, options),
          IniDocument::FromBytes(bytes, password, &doc, options),
          ReadIniValue(path, password, "s", "k", &value, options).status(),
          WriteIniValue(path, password, "s", "k", "2", options),
          doc.SetPassword(password),
      };
      for (const Status& status : statuses) {
        EXPECT_EQ(status.message(), "the password holds a NUL byte");
      }
      EXPECT_EQ(value, "");
    }
  }
  EXPECT_EQ(testing::TryReadAll(path), bytes);
}

TEST(IniDocumentTest, Utf8TextsAreConvertedAtTheCall) {
  TempFolder folder;
  const std::string path = folder.Path("u.ini");
  const IniOptions utf8{.missing_is_empty = true, .encoding = TextEncoding::kUtf8};
  ASSERT_TRUE(WriteIniValue(path, "密码", "服务器", "端口", "九〇九〇", utf8).ok());
  // The file holds code page 936, enciphered under the password's bytes in it.
  Text password, section, key, value_936, text_936;
  ASSERT_TRUE(Utf8ToCp936("密码", &password) && Utf8ToCp936("服务器", &section) &&
              Utf8ToCp936("端口", &key) && Utf8ToCp936("九〇九〇", &value_936) &&
              Utf8ToCp936("[服务器]\r\n端口=九〇九〇\r\n", &text_936));
  std::string value;
  ASSERT_TRUE(ReadIniValue(path, password, section, key, &value).found());
  EXPECT_EQ(value, value_936);
  ASSERT_TRUE(ReadIniValue(path, "密码", "服务器", "端口", &value, utf8).found());
  EXPECT_EQ(value, "九〇九〇");
  // A name that is not UTF-8, and a text with no form in code page 936.
  IniDocument doc;
  ASSERT_TRUE(IniDocument::Open(path, "密码", &doc, utf8).ok());
  EXPECT_TRUE(doc.Get("\xFF", "k", &value).failed());
  EXPECT_FALSE(doc.Set("s", "k", "\xF0\x9F\x98\x80").ok());  // an emoji
  EXPECT_EQ(doc.PlainText(), text_936);
}

}  // namespace
}  // namespace inicrypt
