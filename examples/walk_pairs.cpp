// Prints every pair of an enciphered INI file in file order: section, key
// and value separated by tabs, and "(not read)" after a pair that a lookup
// of its section and key does not answer with (a later duplicate).
//
//   walk_pairs FILE PASSWORD
//
// Texts are printed as UTF-8.
#include <inicrypt/inicrypt.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: walk_pairs FILE PASSWORD\n", stderr);
    return 2;
  }
  const inicrypt::IniOptions options{.encoding = inicrypt::TextEncoding::kUtf8};
  inicrypt::IniDocument document;
  inicrypt::Status status = inicrypt::IniDocument::Open(argv[1], argv[2], &document, options);
  if (status.ok()) {
    status = document.ForEachPair([](const inicrypt::IniPair& pair) {
      std::printf("%s\t%s\t%s%s\n", pair.section.c_str(), pair.key.c_str(), pair.value.c_str(),
                  pair.duplicate ? "\t(not read)" : "");
    });
  }
  if (!status.ok()) {
    std::fprintf(stderr, "walk_pairs: %s\n", status.message().c_str());
    return 1;
  }
  return 0;
}
