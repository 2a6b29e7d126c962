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

// Built once, on the first call, and kept for the program's life; Commands() and FindCommand()
// hand out references and pointers into it, so those stay valid. A command is found by its exact
// name, and "envelope make" is a two-word name that only FindCommand puts together.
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
        {"mend-hours", "mend-hours ZBIÓR...",
         "Nagrania godzinne i dłuższe, którym dawny zapis obciął godziny (scan je wskazuje): "
         "nowy koniec, wyciszenie i zakończenie równe obciętej długości dostają długość "
         "nagrania; innych czasów nie zmienia.",
         {}, Operands::Files},
        {"rm", "rm ZBIÓR...",
         "Nagrania do kosza pulpitu razem z ich opisami .DAT i obwiedniami .OBW (jak Kasuj w "
         "katalogu); z kosza przywraca je każdy menedżer plików. Bez kosza nic nie kasuje.",
         {}, Operands::Files},
        {"import", "import ZBIÓR... [--overwrite]",
         "Puste pola opisu z tagów ID3 i pozycji INFO innych programów.",
         {{"--overwrite", nullptr, "także pola już wypełnione"}}, Operands::Files},
    };
    return commands;
}

// One line per kExit constant of tool.h (0 to 3). CommandHelp appends it to every command's help,
// and ExitCodeText returns it on its own.
const char* const kExitCodes =
    "Kod wyjścia:\n"
    "  0  wszystko zrobione, nic do zgłoszenia\n"
    "  1  zbioru nie można było odczytać albo zapisać\n"
    "  2  błędne wywołanie\n"
    "  3  zrobione, są uwagi (scan, check)\n";

// Compares the whole argument with the option's name, so a joined form such as "--threshold=-45"
// matches nothing and is reported as unknown.
const OptionInfo* findOption(const CommandInfo& c, const std::string& name) {
    for (const OptionInfo& o : c.Options)
        if (name == o.Name) return &o;
    return nullptr;
}

// Two command words come before the operands of "envelope make" and one before those of every
// other command. For example, args {"envelope","make","a.wav"} give 2.
std::size_t firstOperand(const CommandInfo& c) {
    return std::string(c.Name) == "envelope make" ? 2 : 1;
}

// One argument after the command's words, as the command's table reads it.
struct Argument {
    std::size_t at;  // its position in args
    const OptionInfo* option = nullptr;  // the option it names; nullptr for an operand
    bool unknown = false;  // an option the command does not know
    // Stays nullptr when an option that takes a value is the last argument; parseBatchArgs then
    // refuses it with syntax.noValue.
    const std::string* value = nullptr;  // the value of an option that takes one, if given
};

// Calls each(argument) for the arguments after the command's words, in order, until it
// returns false. An option's value is passed with it, never as an argument of its own: it may
// look like an option (-45). For search terms only "--" starts an option ("-Pole" is a term).
template <class Each>
void walkArguments(const CommandInfo& c, const std::vector<std::string>& args, Each&& each) {
    // The value of an option is consumed by the ++i below, so it is never visited as an argument.
    // For example, trim a.wav --threshold -45 visits i=1 (operand a.wav), then i=2 (--threshold,
    // with value args[3]="-45"), and the loop goes on at 4.
    for (std::size_t i = firstOperand(c); i < args.size(); ++i) {
        const std::string& a = args[i];
        Argument arg{i};
        // A lone "-" is one character long, so it is an operand. For search terms, "-Pole" is a
        // term and only "--..." is an option.
        const bool option = a.size() > 1 && a[0] == '-' &&
                            (c.Takes != Operands::Terms || a.rfind("--", 0) == 0);
        if (option) {
            arg.option = findOption(c, a);
            arg.unknown = arg.option == nullptr;
            // A value is taken whatever it looks like, so "--threshold --apply" gives --threshold
            // the value "--apply". When nothing follows, i reaches args.size() and the walk ends
            // after this argument.
            if (arg.option != nullptr && arg.option->Value != nullptr && ++i < args.size())
                arg.value = &args[i];
        }
        // The callback decides whether to go on. CheckOptions stops at the first unknown option,
        // and MissingOperands stops after set's file or at the first search term.
        if (!each(arg)) return;
    }
}

}  // namespace

const std::vector<CommandInfo>& Commands() {
    return table();
}

// With no arguments there is no command. "envelope" followed by anything other than "make" (or by
// nothing) is the plain "envelope" command.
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

// The "--help" line is added even when the command has no other options; in that case it follows
// the help text directly, with no "Opcje:" heading.
std::string CommandHelp(const CommandInfo& c) {
    std::string text = std::string("Użycie: sonvera-tool ") + c.Usage + "\n" + c.Help + "\n";
    if (!c.Options.empty()) {
        text += "\nOpcje:\n";
        for (const OptionInfo& o : c.Options) {
            std::string name = o.Name;
            if (o.Value != nullptr) name += std::string(" ") + o.Value;
            // Names are padded to column 16, and a longer name gets a single space. For example,
            // "--threshold DB" has 14 characters and gets 2 spaces, while "--help" written by hand
            // below lines up the same way.
            text += "  " + name + std::string(name.size() < 16 ? 16 - name.size() : 1, ' ') +
                    o.Help + "\n";
        }
    }
    text += "  --help          ten opis\n\n";
    return text + kExitCodes;
}

// Returns 0, or kExitUsage after reporting only the first unknown option with the command's usage
// line. The values of known options are not looked at here.
int CheckOptions(const CommandInfo& c, const std::vector<std::string>& args, std::ostream& err) {
    int rc = 0;
    walkArguments(c, args, [&](const Argument& a) {
        if (!a.unknown) return true;
        err << "sonvera-tool: " << c.Name << ": nieznana opcja " << args[a.at] << "\n"
            << "Użycie: sonvera-tool " << c.Usage << "\n";
        rc = kExitUsage;
        return false;
    });
    return rc;
}

std::size_t FirstOperand(const CommandInfo& c) {
    return firstOperand(c);
}

// Returns the positions in args of the operands that do not exist (or, for Dirs, that are not
// directories), each already reported through fileError. Search terms are never checked, so Terms
// always gives an empty list. For set, only the file is checked.
std::vector<std::size_t> MissingOperands(const CommandInfo& c,
                                         const std::vector<std::string>& args,
                                         std::ostream& err) {
    std::vector<std::size_t> missing;
    walkArguments(c, args, [&](const Argument& arg) {
        if (arg.option != nullptr) return true;
        if (c.Takes == Operands::Terms) return false;  // terms name no files
        const std::string& a = args[arg.at];
        std::error_code ec;
        // The error_code form does not throw. A path whose status cannot be read counts as not
        // existing and is reported as missing.
        const std::filesystem::file_status st = std::filesystem::status(a, ec);
        if (!std::filesystem::exists(st)) {
            fileError(
                err, a,
                c.Takes == Operands::Dirs ? platform::errPathNotFound : platform::errFileNotFound);
            missing.push_back(arg.at);
        } else if (c.Takes == Operands::Dirs && !std::filesystem::is_directory(st)) {
            fileError(err, a, platform::errPathNotFound);
            missing.push_back(arg.at);
        }
        // set: what follows the file are assignments, no files.
        return c.Takes != Operands::FileAndFields;
    });
    return missing;
}

// Returns kExitUsage so that a caller can write return wrongUse(err, ...).
int wrongUse(std::ostream& err, const std::string& problem) {
    err << "sonvera-tool: " << problem << " (sonvera-tool --help)\n";
    return kExitUsage;
}

bool BatchArgs::has(std::string_view option) const {
    for (const auto& [name, value] : options)
        if (name == option) return true;
    return false;
}

// When an option is repeated, the last value wins: "--threshold -40 --threshold -50" gives "-50".
// An option without a value gives an empty string rather than nullptr. The pointer lives as long
// as this BatchArgs.
const std::string* BatchArgs::value(std::string_view option) const {
    const std::string* found = nullptr;
    for (const auto& [name, value] : options)
        if (name == option) found = &value;
    return found;
}

// Gives nullopt without any message of its own for an unknown command, and otherwise after one
// message: an unknown option (reported by CheckOptions), a missing or refused value, or no
// operands when syntax.noOperands is set. syntax.valueProblem is called once for each valued
// option, in order.
std::optional<BatchArgs> parseBatchArgs(const std::vector<std::string>& args, std::ostream& err,
                                        const BatchSyntax& syntax) {
    const CommandInfo* c = FindCommand(args);
    if (c == nullptr) return std::nullopt;
    if (CheckOptions(*c, args, err) != 0) return std::nullopt;
    auto refuse = [&](const std::string& problem) {
        err << "sonvera-tool: " << c->Name << ": " << problem
            << (syntax.helpHint ? " (sonvera-tool --help)" : "") << "\n";
    };
    BatchArgs parsed;
    bool ok = true;
    walkArguments(*c, args, [&](const Argument& a) {
        if (a.option == nullptr) {
            parsed.operands.push_back(args[a.at]);
            return true;
        }
        std::string value;
        if (a.option->Value != nullptr) {
            if (a.value == nullptr) {
                refuse(args[a.at] + " " + syntax.noValue);
                // Assigns and returns false in one step, so the walk stops and only the first
                // problem is reported.
                return ok = false;
            }
            value = *a.value;
            if (syntax.valueProblem) {
                if (const std::string why = syntax.valueProblem(*a.option, value); !why.empty()) {
                    refuse(why);
                    return ok = false;
                }
            }
        }
        // The option is kept under the argument's own text. A flag such as --apply gets an empty
        // value, so has() and value() find it either way.
        parsed.options.emplace_back(args[a.at], std::move(value));
        return true;
    });
    // A null noOperands means the command may run with no operands at all.
    if (ok && parsed.operands.empty() && syntax.noOperands != nullptr) {
        refuse(syntax.noOperands);
        ok = false;
    }
    if (!ok) return std::nullopt;
    return parsed;
}

}  // namespace tool::internal
