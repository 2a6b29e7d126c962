// --help and --version of sonvera, answered before any window or sound device is touched.
#include "shell/cmdline.h"

#include <ostream>

namespace shell {

namespace {

const char* const kHelp =
    "Użycie: sonvera [ZBIÓR.INI]\n"
    "Katalog nagrań rozgłośni: przeglądanie, opisy, znaczniki czasu i odsłuch\n"
    "nagrań WAVE, MP2 i MP3.\n"
    "\n"
    "  ZBIÓR.INI   zbiór konfiguracyjny (co najmniej 5 znaków); bez niego\n"
    "              SONVERA.INI z bieżącego katalogu\n"
    "  --help      ten opis\n"
    "  --version   wersja programu\n"
    "\n"
    "Zmienne środowiska:\n"
    "  SONVERA_AUDIO=null   odtwarzanie bez karty dźwiękowej\n"
    "  SONVERA_SCALE=N      powiększenie okien N razy (1-4), piksel w piksel\n"
    "\n"
    "Opisy z wiersza poleceń: sonvera-tool --help\n";

}  // namespace

int AnswerInfoOption(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() != 1) return -1;
    if (args[0] == "--help" || args[0] == "-h") {
        out << kHelp;
        return 0;
    }
    if (args[0] == "--version") {
        out << "sonvera " << SONVERA_VERSION << "\n";
        return 0;
    }
    return -1;
}

}  // namespace shell
