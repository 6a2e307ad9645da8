// Prints one value of an enciphered INI file.
//
//   read_value FILE PASSWORD SECTION KEY
//
// Texts are taken and printed as UTF-8. Exit code 1 when the value is not
// there, 2 when the file cannot be read or the password shows no section.
#include <inicrypt/inicrypt.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: read_value FILE PASSWORD SECTION KEY\n", stderr);
    return 2;
  }
  const inicrypt::IniOptions options{.encoding = inicrypt::TextEncoding::kUtf8};
  std::string value;
  const inicrypt::Lookup found =
      inicrypt::ReadIniValue(argv[1], argv[2], argv[3], argv[4], &value, options);
  if (found.failed()) {
    std::fprintf(stderr, "read_value: %s\n", found.status().message().c_str());
    return 2;
  }
  if (found.not_found()) return 1;
  std::printf("%s\n", value.c_str());
  return 0;
}
