// Sets one value in an enciphered INI file, creating the file when it is
// missing. The file is replaced whole when the value is in: a crash leaves
// the old file or the new one.
//
//   set_value FILE PASSWORD SECTION KEY VALUE
//
// Texts are taken as UTF-8.
#include <inicrypt/inicrypt.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: set_value FILE PASSWORD SECTION KEY VALUE\n", stderr);
    return 2;
  }
  const inicrypt::IniOptions options{.missing_is_empty = true,
                                     .encoding = inicrypt::TextEncoding::kUtf8};
  inicrypt::IniDocument document;
  inicrypt::Status status = inicrypt::IniDocument::Open(argv[1], argv[2], &document, options);
  if (status.ok()) status = document.Set(argv[3], argv[4], argv[5]);
  // Fails, changing nothing, when another program changed the file meanwhile.
  if (status.ok()) status = document.Save();
  if (!status.ok()) {
    std::fprintf(stderr, "set_value: %s\n", status.message().c_str());
    return 1;
  }
  return 0;
}
