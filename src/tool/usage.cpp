// The commands' table: usage, options, exit codes; see usage.h.
#include "tool/usage.h"

#include <filesystem>
#include <ostream>
#include <system_error>

#include "platform/doserror.h"
#include "tool/tool.h"
#include "tool/toolcommon.h"

namespace tool::internal {

namespace {

const std::vector<CommandInfo>& table() {
    static const std::vector<CommandInfo> commands = {
        {"show", "show ZBIÓR... [--json]",
         "Format, czasy i wszystkie pola opisu nagrania.",
         {{"--json", nullptr, "jeden dokument JSON: obiekt dla jednego zbioru, tablica dla wielu"}},
         Operands::Files},
        {"set", "set ZBIÓR Pole=Wartość... [--cut]",
         "Zmienia pola i czasy opisu i zapisuje je jak okno opisu (Akceptuj).",
         {{"--cut", nullptr,
           "wartość dłuższa niż pole (albo nie liczba w polu liczbowym) jest obcinana "
           "zamiast odrzucona"}},
         Operands::FileAndFields},
        {"check", "check ZBIÓR...",
         "Czy nagranie można opisać: to, co powie okno opisu.", {}, Operands::Files},
        {"chunks", "chunks ZBIÓR...", "Bloki RIFF zbioru WAVE, do diagnozy.", {},
         Operands::Files},
        {"envelope", "envelope ZBIÓR [--values]", "Obwiednia .OBW nagrania.",
         {{"--values", nullptr, "także wartości punktów"}}, Operands::Files},
        {"envelope make", "envelope make ZBIÓR|KATALOG... [--force] [--recursive]",
         "Robi brakujące albo nieaktualne obwiednie .OBW z dźwięku.",
         {{"--force", nullptr, "także obwiednie aktualne"},
          {"--recursive", nullptr, "także podkatalogi"}},
         Operands::FilesOrDirs},
        {"scan", "scan KATALOG|ZBIÓR... [--json] [--recursive]",
         "Raport stanu biblioteki: nieczytelne nagrania, brakujące opisy i obwiednie, "
         "niezgodności, obce dzienniki zapisu. Tylko czyta.",
         {{"--json", nullptr, "jeden dokument JSON"}, {"--recursive", nullptr, "także podkatalogi"}},
         Operands::FilesOrDirs},
        {"trim", "trim ZBIÓR... [--threshold DB] [--apply]",
         "Nowy początek i koniec z ciszy na początku i końcu nagrania.",
         {{"--threshold", "DB", "próg ciszy w dBFS (domyślnie -45)"},
          {"--apply", nullptr, "zapisuje je w opisie"}},
         Operands::Files},
        {"analyse", "analyse ZBIÓR|KATALOG... [--recursive] [--force] [--json]",
         "Głośność EBU R128 (LUFS, LRA, szczyt rzeczywisty), szczyt próbek i granice ciszy; "
         "brakujące obwiednie .OBW. Nagrań ani opisów nie zmienia.",
         {{"--recursive", nullptr, "także podkatalogi"},
          {"--force", nullptr, "mierzy od nowa także to, co indeks już ma"},
          {"--json", nullptr, "jedna tablica JSON"}},
         Operands::FilesOrDirs},
        {"index", "index KATALOG... [--recursive]",
         "Odświeża indeks wyszukiwania stacji roboczej dla katalogów: czyta nagrania "
         "nowe i zmienione, usuwa zniknięte. Nagrań ani opisów nie zmienia.",
         {{"--recursive", nullptr, "także podkatalogi"}},
         Operands::Dirs},
        {"find", "find [--in KATALOG] [--json|--csv] WARUNEK...",
         "Szuka nagrań w katalogu i podkatalogach: słowa, Pole=tekst, Pole=A..B, -Pole "
         "(sonvera-tool --help). Najpierw odświeża indeks.",
         {{"--in", "KATALOG", "gdzie szukać (domyślnie bieżący katalog)"},
          {"--json", nullptr, "jedna tablica JSON"},
          {"--csv", nullptr, "CSV w UTF-8 z nagłówkiem (raport dla ZAiKS)"}},
         Operands::Terms},
        {"import", "import ZBIÓR... [--overwrite]",
         "Puste pola opisu z tagów ID3 i pozycji INFO innych programów.",
         {{"--overwrite", nullptr, "także pola już wypełnione"}}, Operands::Files},
    };
    return commands;
}

const char* const kExitCodes =
    "Kod wyjścia:\n"
    "  0  wszystko zrobione, nic do zgłoszenia\n"
    "  1  zbioru nie można było odczytać albo zapisać\n"
    "  2  błędne wywołanie\n"
    "  3  zrobione, są uwagi (scan, check)\n";

bool isOption(const std::string& a) {
    return a.size() > 1 && a[0] == '-';
}

const OptionInfo* findOption(const CommandInfo& c, const std::string& name) {
    for (const OptionInfo& o : c.Options)
        if (name == o.Name) return &o;
    return nullptr;
}

std::size_t firstOperand(const CommandInfo& c) {
    return std::string(c.Name) == "envelope make" ? 2 : 1;
}

}  // namespace

const std::vector<CommandInfo>& Commands() {
    return table();
}

const CommandInfo* FindCommand(const std::vector<std::string>& args) {
    if (args.empty()) return nullptr;
    std::string name = args[0];
    if (name == "envelope" && args.size() >= 2 && args[1] == "make") name = "envelope make";
    for (const CommandInfo& c : table())
        if (name == c.Name) return &c;
    return nullptr;
}

std::string ExitCodeText() {
    return kExitCodes;
}

std::string CommandHelp(const CommandInfo& c) {
    std::string text = std::string("Użycie: sonvera-tool ") + c.Usage + "\n" + c.Help + "\n";
    if (!c.Options.empty()) {
        text += "\nOpcje:\n";
        for (const OptionInfo& o : c.Options) {
            std::string name = o.Name;
            if (o.Value != nullptr) name += std::string(" ") + o.Value;
            text += "  " + name + std::string(name.size() < 16 ? 16 - name.size() : 1, ' ') +
                    o.Help + "\n";
        }
    }
    text += "  --help          ten opis\n\n";
    return text + kExitCodes;
}

int CheckOptions(const CommandInfo& c, const std::vector<std::string>& args, std::ostream& err) {
    for (std::size_t i = firstOperand(c); i < args.size(); ++i) {
        if (!isOption(args[i])) continue;
        if (c.Takes == Operands::Terms && args[i].rfind("--", 0) != 0) continue;  // -Pole
        const OptionInfo* o = findOption(c, args[i]);
        if (o == nullptr) {
            err << "sonvera-tool: " << c.Name << ": nieznana opcja " << args[i] << "\n"
                << "Użycie: sonvera-tool " << c.Usage << "\n";
            return kExitUsage;
        }
        if (o->Value != nullptr) ++i;  // its value may look like an option (-45)
    }
    return 0;
}

std::size_t FirstOperand(const CommandInfo& c) {
    return firstOperand(c);
}

std::vector<std::size_t> MissingOperands(const CommandInfo& c,
                                         const std::vector<std::string>& args,
                                         std::ostream& err) {
    std::vector<std::size_t> missing;
    for (std::size_t i = firstOperand(c); i < args.size(); ++i) {
        const std::string& a = args[i];
        if (const OptionInfo* o = findOption(c, a); o != nullptr) {
            if (o->Value != nullptr) ++i;
            continue;
        }
        if (c.Takes == Operands::Terms) break;  // terms name no files
        std::error_code ec;
        const std::filesystem::file_status st = std::filesystem::status(a, ec);
        if (!std::filesystem::exists(st)) {
            fileError(
                err, a,
                c.Takes == Operands::Dirs ? platform::errPathNotFound : platform::errFileNotFound);
            missing.push_back(i);
        } else if (c.Takes == Operands::Dirs && !std::filesystem::is_directory(st)) {
            fileError(err, a, platform::errPathNotFound);
            missing.push_back(i);
        }
        // set: what follows the file are assignments, no files.
        if (c.Takes == Operands::FileAndFields) break;
    }
    return missing;
}

}  // namespace tool::internal
