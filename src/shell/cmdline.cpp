// The command line of sonvera, answered or read before any window or sound device is touched.
#include "shell/cmdline.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

#include "services/paths.h"

namespace shell {

namespace fs = std::filesystem;

namespace {

// Printed after the help text and after every refused call, so each error message on err ends with
// the usage line.
const char* const kUsageLine = "Użycie: sonvera [--last] [ZBIÓR.INI | KATALOG | NAGRANIE]\n";

const char* const kHelp =
    "Katalog nagrań rozgłośni: przeglądanie, opisy, znaczniki czasu i odsłuch\n"
    "nagrań WAVE, MP2 i MP3.\n"
    "\n"
    "  ZBIÓR.INI   zbiór konfiguracyjny (co najmniej 5 znaków); bez niego\n"
    "              SONVERA.INI z bieżącego katalogu\n"
    "  KATALOG     katalog, w którym katalog nagrań się otwiera\n"
    "  NAGRANIE    nagranie (.WAV, .MP2, .MP3): jego katalog, kursor na nim\n"
    "  --last      bez katalogu i nagrania: katalog, widok i porządek z ostatniego\n"
    "              uruchomienia (tak startuje pozycja menu)\n"
    "  -h, --help  ten opis\n"
    "  -V, --version  wersja programu\n"
    "\n"
    "Kod wyjścia: 0 dobrze, 2 błędne wywołanie.\n"
    "\n"
    "Zmienne środowiska:\n"
    "  SONVERA_AUDIO=null   odtwarzanie bez karty dźwiękowej\n"
    "  SONVERA_SCALE=N      powiększenie okien N razy (1-4), piksel w piksel\n"
    "\n"
    "Opisy z wiersza poleceń: sonvera-tool --help\n";

}  // namespace

// Only an argument list of exactly one element is answered. With "--help --last", for example,
// this returns -1, and ParseStartArguments then refuses "--help" as an unknown option with exit
// code 2.
int AnswerInfoOption(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() != 1) return -1;
    if (args[0] == "--help" || args[0] == "-h") {
        out << kUsageLine << kHelp;
        return 0;
    }
    if (args[0] == "--version" || args[0] == "-V") {
        out << "sonvera " << SONVERA_VERSION << "\n";
        return 0;
    }
    return -1;
}

StartRequest ParseStartArguments(const std::vector<std::string>& args, std::ostream& out,
                                 std::ostream& err) {
    StartRequest r;
    if (const int rc = AnswerInfoOption(args, out); rc >= 0) {
        r.ExitCode = rc;
        return r;
    }
    // The lambda captures r by reference, sets exit code 2 and returns a copy of r, so each
    // refusal is a single return statement.
    auto wrong = [&](const std::string& what) {
        err << "sonvera: " << what << "\n" << kUsageLine;
        r.ExitCode = 2;
        return r;
    };
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--last") {
            r.Last = true;
        } else if ((a == "-platform" || a == "-display" || a == "-style") && i + 1 < args.size()) {
            ++i;  // Qt's own options, with their values, are Qt's
        } else if (a.size() > 1 && a[0] == '-') {
            return wrong("nieznana opcja " + a);
        } else {
            operands.push_back(a);
        }
    }
    if (operands.size() > 1) return wrong("za dużo argumentów");
    if (operands.empty()) return r;
    const std::string& arg = operands.front();
    std::error_code ec;
    const fs::path p(arg);
    // The directory test comes first, so an existing directory named "take.wav" opens as a
    // directory. Errors go into ec, and a failed test counts as false.
    if (fs::is_directory(p, ec)) {
        r.Directory = arg;
    } else if (services::IsRecordingName(p.filename().string())) {
        // The recording test looks only at the name, so the path must also exist as a regular
        // file.
        if (!fs::is_regular_file(p, ec))
            return wrong(arg + ": Nie odnaleziono zbioru (błąd 2)");
        // For example, "take.wav" with no parent gives Directory "." and FileName "take.wav".
        r.Directory = p.has_parent_path() ? p.parent_path().string() : std::string(".");
        r.FileName = p.filename().string();
    } else if (!fs::exists(p, ec) &&
               (arg.back() == '/' || p.filename().string().find('.') == std::string::npos)) {
        // Nothing there, and no name a configuration file would have: a mistyped directory,
        // not a configuration file that cannot be read.
        return wrong(arg + ": Nie odnaleziono ścieżki (błąd 3)");
    } else if (arg.size() >= 5) {
        r.ConfigFile = arg;
    }
    return r;
}

// XDG_STATE_HOME is used only when it is absolute; otherwise HOME is used. An empty result means
// there is no place, and both the reader and the writer then do nothing.
std::string LastPlaceFile() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/sonvera/last";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return {};
    return std::string(home) + "/.local/state/sonvera/last";
}

// Returns true only when a non-empty Katalog line was seen. ViewMode and SortMode keep their prior
// values when they are absent or outside 1-4. A file that cannot be opened makes getline fail at
// once, so the result is false.
bool ReadLastPlace(LastPlace& place) {
    const std::string file = LastPlaceFile();
    if (file.empty()) return false;
    std::ifstream in(file);
    std::string line;
    bool any = false;
    // Small and our own, but read with care all the same: unknown lines are skipped.
    while (std::getline(in, line) && line.size() < 8192) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "Katalog" && !value.empty()) {
            place.Directory = value;
            any = true;
        } else if (key == "Widok" && value.size() == 1 && value[0] >= '1' && value[0] <= '4') {
            // For example, "Widok=3" gives ViewMode 3.
            place.ViewMode = value[0] - '0';
        } else if (key == "Porzadek" && value.size() == 1 && value[0] >= '1' && value[0] <= '4') {
            place.SortMode = value[0] - '0';
        }
    }
    return any;
}

void WriteLastPlace(const LastPlace& place) {
    const std::string file = LastPlaceFile();
    // A newline in the directory would split it across lines of this format, so nothing is
    // written.
    if (file.empty() || place.Directory.find('\n') != std::string::npos) return;
    std::error_code ec;
    // The error is ignored here; a missing directory shows up as a failed flush below.
    fs::create_directories(fs::path(file).parent_path(), ec);
    // Written whole under another name, then put in place: a second instance never reads
    // half a file.
    const std::string temp = file + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        out << "Katalog=" << place.Directory << "\nWidok=" << place.ViewMode
            << "\nPorzadek=" << place.SortMode << "\n";
        // This also catches a file that could not be opened, since writes to a failed stream leave
        // it in a failed state.
        if (!out.flush()) {
            fs::remove(temp, ec);
            return;
        }
    }
    // On a failed rename the temporary file is removed, and any earlier file stays as it was.
    fs::rename(temp, file, ec);
    if (ec) fs::remove(temp, ec);
}

}  // namespace shell
