// The commands of sonvera-tool over the description code.
#include "tool/tool.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "descriptions/envelope.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "descriptions/riffchunks.h"
#include "descriptions/sidecar.h"
#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "services/dialogs.h"
#include "services/paths.h"
#include "services/texthelpers.h"
#include "tool/batch.h"
#include "tool/commands.h"
#include "tool/jsonwriter.h"
#include "tool/loudness.h"
#include "tool/toolcommon.h"
#include "tool/usage.h"

namespace tool {

namespace d = descriptions;
using namespace internal;

namespace {

// The general synopsis and exit-code table; helpText prints it first, while `help POLECENIE` and
// `POLECENIE --help` print CommandHelp for a single command instead.
const char* const kUsage =
    "Użycie:\n"
    "  sonvera-tool show ZBIÓR... [--json]\n"
    "  sonvera-tool set ZBIÓR Pole=Wartość...\n"
    "  sonvera-tool check ZBIÓR...\n"
    "  sonvera-tool chunks ZBIÓR\n"
    "  sonvera-tool envelope ZBIÓR [--values]\n"
    "  sonvera-tool envelope make ZBIÓR|KATALOG... [--force] [--recursive]\n"
    "  sonvera-tool scan KATALOG... [--json] [--recursive]\n"
    "  sonvera-tool trim ZBIÓR... [--threshold DB] [--apply]\n"
    "  sonvera-tool import ZBIÓR... [--overwrite]\n"
    "  sonvera-tool analyse ZBIÓR|KATALOG... [--recursive] [--force] [--json]\n"
    "  sonvera-tool index KATALOG... [--recursive]\n"
    "  sonvera-tool find [--in KATALOG] [--json|--csv] WARUNEK...\n"
    "  sonvera-tool help POLECENIE | POLECENIE --help   opis polecenia i jego opcji\n"
    "  sonvera-tool --help | --version\n"
    "ZBIÓR to ścieżka systemu (UTF-8); program widzi ją przez mapę dysków,\n"
    "w której C: to katalog \"/\" (np. /srv/a.wav to C:\\srv\\a.wav).\n"
    "Kod wyjścia (każde polecenie): 0 wszystko zrobione, nic do zgłoszenia; 1 zbioru\n"
    "nie można było odczytać albo zapisać; 2 błędne wywołanie; 3 zrobione, są uwagi\n"
    "(scan, check).\n";

// The fields a station fills, with what they mean, for --help. The rest of the 82 fields
// (standard INFO items the program leaves empty, fields other programs carry) can be set by
// their names too.
struct FieldHelp {
    // The name as typed on the left of Field=Value; set matches it without regard to letter case.
    const char* name;
    // Polish meaning printed after the name, two spaces apart.
    const char* meaning;
};
// Only a chosen subset, printed in this order. set never consults this table; it looks names up in
// kOpisFields, so a field absent here can still be set by its name.
constexpr FieldHelp kFieldHelp[] = {
    {"Tyt", "tytuł utworu"},
    {"Pta", "płyta"},
    {"Wyk", "wykonawca"},
    {"Sol", "solista"},
    {"Kom", "kompozytor"},
    {"Aut", "autor"},
    {"Pro", "producent"},
    {"Wyd", "wydawca"},
    {"Rok", "rok"},
    {"Kod", "kod"},
    {"Ktg", "kategoria"},
    {"Bpm", "tempo w uderzeniach na minutę"},
    {"Tmc", "tempo"},
    {"Tmi", "tempo na początku"},
    {"Tmo", "tempo na końcu"},
    {"Gen", "głos"},
    {"Era", "epoka"},
    {"Typ", "styl"},
    {"Nas", "nastrój"},
    {"Nar", "narodowość (kod)"},
    {"Jak", "jakość"},
    {"Ope", "otwierający (opener)"},
    {"Zak", "zakończenie (jedna litera)"},
    {"Crd", "data wgrania RRRR-MM-DD"},
    {"Eng", "kto wgrał"},
    {"Sft", "program, z którego pochodzi nagranie"},
    {"Key", "słowa kluczowe"},
    {"Prg", "audycja"},
    {"Obw", "ważność w dniach: 1, 7, 30 albo 0 bez ograniczenia"},
    {"Dah", "1 gdy do archiwum"},
    {"Arh", "1 gdy w archiwum"},
};
// Shown in help only; set resolves these names through kCueTimeNames. TotMs is listed as fixed
// because set refuses any assignment to cue index 0.
constexpr FieldHelp kTimeHelp[] = {
    {"TotMs", "długość nagrania (wynika z nagrania, nie do zmiany)"},
    {"IntMs", "koniec wstępu"},
    {"OutMs", "początek zakończenia"},
    {"MixMs", "punkt miksu"},
    {"NwPMs", "nowy początek"},
    {"NwKMs", "nowy koniec"},
    {"FInMs", "koniec wejścia (fade-in)"},
    {"FOuMs", "początek wyciszenia (fade-out)"},
    {"LpPMs", "początek pętli"},
    {"LpKMs", "koniec pętli"},
    {"FrPMs", "czas dodatkowy (itfp)"},
    {"FrKMs", "czas dodatkowy (itfk)"},
};

// Built afresh on each call by appending, in order: usage, the analyse note, the find grammar, the
// field list, the time grammar and the rule on refused times.
std::string helpText() {
    std::string text = kUsage;
    text +=
        "\nanalyse mierzy głośność według EBU R128 (I w LUFS, LRA w LU, szczyt\n"
        "rzeczywisty TP w dBTP, szczyt próbek w dBFS) i ciszę na początku i końcu;\n"
        "wyniki zostają w indeksie stacji roboczej ($SONVERA_INDEX, domyślnie\n"
        "~/.cache/sonvera/index.sqlite), a nagranie jest mierzone znów dopiero po\n"
        "zmianie (albo z --force). Brakującą lub nieaktualną obwiednię .OBW zapisuje\n"
        "jak envelope make; nagrania i opisu .DAT nie zmienia. show pokazuje potem\n"
        "Lufs, Lra i TruePeak, a scan nagrania poza oknem głośności (-23 ±2 LUFS,\n"
        "TP najwyżej -1 dBTP; SONVERA.INI, sekcja [Glosnosc]: Cel, Tolerancja,\n"
        "MaxTruePeak).\n";
    // Describes find's conditions, which are combined with AND. Each kind of range end reuses the
    // grammar that set uses for that value.
    text +=
        "\nfind szuka nagrań w KATALOGU (domyślnie bieżącym) i jego podkatalogach, z\n"
        "indeksu stacji roboczej, który najpierw odświeża (czyta tylko katalogi, które\n"
        "się zmieniły). Warunki muszą być spełnione wszystkie:\n"
        "  słowo          słowo (albo jego początek) w dowolnym polu tekstowym; wielkość\n"
        "                 liter i polskie znaki bez znaczenia (zazolc znajdzie Zażółć)\n"
        "  Pole=tekst     pole opisu zawiera tekst (np. Wyk=kowal, Ktg=dzingiel)\n"
        "  Pole=A..B      zakres: Bpm=120..130, Rok=1990..1999, czasy jak w set\n"
        "                 (TotMs=2:50..3:20, IntMs=15s..25s, TotMs=1:00:00..), głośność\n"
        "                 (Lufs=-25..-21, TruePeak=-1..); jeden koniec może być pusty\n"
        "  -Pole          pole puste (np. -Wyk: bez wykonawcy)\n"
        "--csv daje raport dla ZAiKS (UTF-8): tytuł, wykonawca, kompozytor, autor,\n"
        "wydawca, rok, kod, czas. index odświeża indeks i sprawdza każdy zbiór.\n";
    // States that field names ignore letter case, matching findFieldIgnoringCase in set.
    text += "\nPola opisu (nazwa=wartość, wielkość liter w nazwie bez znaczenia):\n";
    // One line per entry of kFieldHelp, for example "  Rok  rok".
    for (const FieldHelp& f : kFieldHelp)
        text += std::string("  ") + f.name + "  " + f.meaning + "\n";
    // Names that kFieldHelp omits still work, as noted above for set.
    text += "  (pozostałe pola opisu, np. Dyr, Ork, Cho, A1z...A6t, także po nazwie)\n";
    // The same grammar as parseTime in set, which passes the text to services::ParseTimeArgument.
    // For example, IntMs=15s is 15000 ms, and an empty value stores -1, meaning unset.
    text +=
        "Czasy: sama liczba to milisekundy (IntMs=3630000), sekundy z literą s\n"
        "(IntMs=15s, 1,5s), MM:SS[.mmm] także z minutami ponad 59 (75:00) albo\n"
        "G:MM:SS[.mmm] (1:01:00.000); tak samo w find i w oknie Szukaj. Pusta wartość\n"
        "usuwa czas; czas musi leżeć w nagraniu, od 0 do TotMs:\n";
    // Lists the cue times in kTimeHelp order.
    for (const FieldHelp& f : kTimeHelp)
        text += std::string("  ") + f.name + "  " + f.meaning + "\n";
    // Summarises timesProblem in set: a time that SettleCueTimes would change is refused with exit
    // code 2. An OutMs before the midpoint is read as a distance from the end.
    text +=
        "Czas, który program odczytałby inaczej, niż podano, jest odrzucany (kod 2) z\n"
        "powodem: OutMs przed połową nagrania program czyta jako odległość od końca,\n"
        "a nowy początek, wejście, wyciszenie i nowy koniec muszą być po kolei.\n";
    return text;
}

// ---- show ----------------------------------------------------------------------------------

int showOne(const std::string& file, bool json, library::AnalysisStore* analysis,
            std::ostream& out, std::ostream& err);

// show: one or more files, printed as text or JSON. A missing operand is a usage error with the
// text "brak zbioru".
int show(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const ToolOptions& options) {
    const std::optional<BatchArgs> a = parseBatchArgs(args, err, {.noOperands = "brak zbioru"});
    if (!a) return kExitUsage;
    const bool json = a->has("--json");
    const std::vector<std::string>& files = a->operands;
    // Every file on a core of its own, the blocks in the order the files were named.
    // JSON is one document: an object for one file, an array of them for several.
    const bool array = json && (files.size() > 1 || options.severalNamed);
    // One slot per file, indexed by position, so parallel workers write to separate slots and the
    // array keeps the order of the command line. The vector is left empty when no array is being
    // built.
    std::vector<std::string> objects(array ? files.size() : 0);
    // The index once for the whole run (its store is shared by the workers under its lock):
    // opening it is a few milliseconds, a great deal for each of thousands of files.
    const ToolIndex index = openToolIndex(library::IndexDatabase::Mode::ExistingOnly, err, false);
    // Each file's output is buffered in its own streams, so concurrent workers never interleave.
    // runBatch then writes each item's out and err.
    auto showEach = [&](std::size_t k) {
        std::ostringstream blockOut, blockErr;
        // Several files: each block is headed by its file's name.
        if (files.size() > 1 && !json)
            blockOut << (k > 0 ? "\n" : "") << "==> " << files[k] << " <==\n";
        // A failed file returns only its error text. Its slot in objects stays empty and is
        // skipped when the array is assembled.
        internal::ItemResult r;
        r.failed = showOne(files[k], json, index.store.get(), blockOut, blockErr) != kExitOk;
        r.err = blockErr.str();
        if (r.failed) return r;
        // In array mode the text goes to objects rather than r.out, so runBatch prints nothing for
        // it. A lone JSON object gets its trailing newline here.
        if (array) {
            objects[k] = blockOut.str();
        } else {
            r.out = blockOut.str() + (json ? "\n" : "");
        }
        return r;
    };
    // runBatch's result is taken as "some file failed", which decides between kExitFileError and
    // kExitOk.
    const bool failed =
        internal::runBatch(files, showEach, out, err, batchOptionsFor(options, false));
    // Runs after every worker has finished, because it reads all the slots.
    if (array) {
        // One object a line.
        JsonWriter list;
        list.beginArray();
        // If no file succeeded, the output is "[]". For example, with three files where the second
        // failed, the array holds two objects, one per line.
        bool any = false;
        for (const std::string& o : objects) {
            if (o.empty()) continue;
            list.lineBreak().raw(o);
            any = true;
        }
        if (any) list.lineBreak();
        out << list.endArray().text() << "\n";
    }
    // A single unreadable file makes the whole run a file error, even though the other files were
    // printed.
    return failed ? kExitFileError : kExitOk;
}

// Prints one recording. The fields are read from the shared d::CurrentOpis after loadRecording, so
// this depends on that load having filled it for this file.
int showOne(const std::string& file, bool json, library::AnalysisStore* analysis,
            std::ostream& out, std::ostream& err) {
    const std::optional<std::string> winPath = windowsPathFor(file, err);
    if (!winPath) return kExitFileError;
    d::SygnalType s;
    if (int rc = loadRecording(file, *winPath, s, err)) return rc;

    // In JSON these values are written raw, so each must already be a valid JSON number.
    std::vector<std::pair<std::string, std::string>> numbers = {
        {"Kind", std::to_string(s.Kind)},
        {"FormatTag", std::to_string(s.FormatTag)},
        {"Channels", std::to_string(s.Channels)},
        // The rate the file holds; PlayRate and RateFactor give the family it plays in.
        {"SampleRate", std::to_string(s.FileSampleRate > 0 ? s.FileSampleRate : s.SampleRate)},
        {"PlayRate", std::to_string(s.PlayRate)},
        {"RateFactor", std::to_string(s.RateFactor)},
        {"BitsPerSample", std::to_string(s.BitsPerSample)},
        {"BitRate", std::to_string(s.BitRate)},
        {"DataStart", std::to_string(s.DataStart)},
        {"DataLength", std::to_string(s.DataLength)},
        {"BlockAlign", std::to_string(s.BlockAlign)},
        {"DataBytes", std::to_string(s.DataBytes)},
    };
    // The loudness of analyse, while the recording is as it was analysed.
    {
        // When freshAnalysis gives nothing, the Lufs, Lra and TruePeak keys are left out entirely
        // rather than shown empty.
        if (const auto a = freshAnalysis(analysis, file, *winPath)) {
            // Picks the JSON or the text formatting of a figure, so both outputs use the same list
            // of keys.
            auto figure = [json](double v) { return json ? figureJson(v) : figureText(v); };
            numbers.emplace_back("Lufs", figure(a->IntegratedLufs));
            numbers.emplace_back("Lra", figure(a->RangeLu));
            numbers.emplace_back("TruePeak", figure(a->TruePeakDbtp));
        }
    }
    // The title is stored in Mazovia and converted for output, like every description text.
    const std::string title = mazoviaToUtf8(s.Title);
    std::vector<std::pair<std::string, std::string>> times;
    // Raw milliseconds in index order, including -1 for a time that is unset.
    for (std::size_t i = 0; i < d::kCueTimeCount; ++i) {
        times.emplace_back(d::kCueTimeNames[i], std::to_string(s.*d::kCueTimeMembers[i]));
    }
    std::vector<std::pair<std::string, std::string>> fields;
    // Empty fields are skipped, so the text and the JSON list only fields that are filled.
    for (const d::OpisFieldInfo& f : d::kOpisFields) {
        const d::ShortText& t = d::CurrentOpis.*f.Member;
        if (t.empty()) continue;
        // A cue text shows the time it holds in the form of every other output (hours kept;
        // the stored text of a long time is the old workstation's nearest value).
        std::string value = mazoviaToUtf8(t);
        // Checks every cue time against this field; a field that is a cue's text shows that cue's
        // millisecond value, formatted with FormatCueTime.
        for (std::size_t i = 0; i < d::kCueTimeCount; ++i) {
            if (d::CueTextMember(i) == f.Member) {
                value = services::FormatCueTime(s.*d::kCueTimeMembers[i]);
            }
        }
        fields.emplace_back(f.Name, value);
    }

    // Text output is key=value lines, in the order: numbers, Title, times, fields.
    if (!json) {
        for (const auto& [k, v] : numbers) out << k << "=" << v << "\n";
        out << "Title=" << title << "\n";
        for (const auto& [k, v] : times) out << k << "=" << v << "\n";
        for (const auto& [k, v] : fields) out << k << "=" << v << "\n";
        return kExitOk;
    }
    // Numbers and times are written raw, while the title and fields are quoted JSON strings.
    // "file" holds the path exactly as given.
    JsonWriter object;
    object.beginObject().key("file").string(file);
    for (const auto& [k, v] : numbers) object.key(k).raw(v);
    object.key("Title").string(title);
    for (const auto& [k, v] : times) object.key(k).raw(v);
    for (const auto& [k, v] : fields) object.key(k).string(v);
    out << object.endObject().text();
    return kExitOk;
}

// ---- check ---------------------------------------------------------------------------------

// Collects the boxes CheckRecordingFile shows instead of showing them.
class CollectingPresenter : public services::DialogPresenter {
public:
    // Installs itself as this thread's presenter and keeps the previous one, which the destructor
    // puts back. Nested instances must therefore end in reverse order of creation, and copying is
    // forbidden because a copy would restore the presenter twice.
    CollectingPresenter() : previous_(services::setThreadDialogPresenter(this)) {}
    ~CollectingPresenter() override { services::setThreadDialogPresenter(previous_); }
    CollectingPresenter(const CollectingPresenter&) = delete;
    CollectingPresenter& operator=(const CollectingPresenter&) = delete;

    // Each box becomes one entry: its lines joined by a space and converted to UTF-8.
    std::vector<std::string> lines;  // UTF-8

    // Every box is recorded and answered with a dismissal, so CheckRecordingFile runs to the end
    // without anyone at the keyboard.
    services::MessageAnswer error(const std::string& l1, const std::string& l2) override {
        add(l1, l2);
        return services::MessageAnswer::Dismiss;
    }
    services::MessageAnswer info(const std::string& l1, const std::string& l2) override {
        add(l1, l2);
        return services::MessageAnswer::Dismiss;
    }
    // Decision boxes are answered by closing them, so no button's action is ever chosen.
    services::DecisionAnswer decision(const std::string& l1, const std::string& l2,
                                      const services::DecisionButtons&) override {
        add(l1, l2);
        return services::DecisionAnswer::CloseBox;
    }
    // A prompt is recorded, and an empty TextAnswer is returned.
    services::TextAnswer text(const std::string& prompt, int, bool, const std::string&) override {
        add(prompt, {});
        return {};
    }

private:
    // Converts from Windows-1250. The second line is appended only when it is not empty.
    void add(const std::string& l1, const std::string& l2) {
        lines.push_back(win1250ToUtf8(l1) + (l2.empty() ? "" : " " + win1250ToUtf8(l2)));
    }
    services::DialogPresenter* previous_;
};

// check: a tak/nie verdict per file. The exit code is a file error if any file was unreadable,
// otherwise findings if any file failed, otherwise OK.
int check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
          const ToolOptions& options) {
    const std::optional<BatchArgs> a = parseBatchArgs(args, err, {.noOperands = "brak zbioru"});
    if (!a) return kExitUsage;
    const std::vector<std::string>& files = a->operands;
    // Each worker writes only codes[i], so no lock is needed. The codes are read only after
    // runBatch returns.
    std::vector<int> codes(files.size(), kExitOk);
    // Every file on a core of its own, the lines in the order the files were named.
    auto checkOne = [&](std::size_t i) {
        const std::string& file = files[i];
        internal::ItemResult r;
        std::ostringstream lineErr;
        const std::optional<std::string> winPath = windowsPathFor(file, lineErr);
        r.err = lineErr.str();
        if (!winPath) {
            r.failed = true;
            return r;
        }
        // Created inside the worker because the presenter is per thread; it collects only this
        // file's boxes.
        CollectingPresenter boxes;
        bool ok = false;
        bool unreadable = false;  // rather than a recording that cannot be described
        // A name that is not a recording gets the bad-format text without the file being opened;
        // ok stays false, giving "nie" and findings.
        if (!services::IsRecordingName(*winPath)) {
            boxes.lines.push_back(win1250ToUtf8(services::ErrorText(platform::errBadFormat)));
        } else {
            try {
                // A failed check counts as unreadable only when LastIoError holds a real I/O
                // error. With errBadFormat or 0 it is a recording that cannot be described, which
                // gives exit code 3 rather than 1.
                ok = d::CheckRecordingFile(*winPath);
                unreadable = !ok && d::LastIoError != 0 && d::LastIoError != platform::errBadFormat;
            } catch (const services::EInOutError& e) {
                boxes.lines.push_back(win1250ToUtf8(services::ErrorText(e.ErrorCode)));
                unreadable = e.ErrorCode != platform::errBadFormat;
            }
        }
        // Line format: "path: tak" or "path: nie", followed by ": message" for each collected box.
        r.out = file + ": " + (ok ? "tak" : "nie");
        for (const std::string& line : boxes.lines) r.out += ": " + line;
        r.out += "\n";
        // Each worker writes only its own file's verdict.
        codes[i] = unreadable ? kExitFileError : ok ? kExitOk : kExitFindings;
        r.failed = unreadable;
        return r;
    };
    // A failure from runBatch itself (for example, no path) wins over any per-file codes.
    if (internal::runBatch(files, checkOne, out, err, batchOptionsFor(options, false)))
        return kExitFileError;
    // Checked in two passes so that one file error outranks findings in other files, regardless of
    // their order.
    for (const int code : codes)
        if (code == kExitFileError) return kExitFileError;
    for (const int code : codes)
        if (code == kExitFindings) return kExitFindings;
    return kExitOk;
}

// ---- chunks --------------------------------------------------------------------------------

const char* problemText(d::RiffProblem p) {
    // One message per RiffProblem value. A value outside this switch returns an empty text.
    switch (p) {
        case d::RiffProblem::None:
            return "zapis możliwy";
        case d::RiffProblem::NotWave:
            return "to nie jest zbiór RIFF WAVE";
        case d::RiffProblem::Rf64:
            return "zbiór RF64/BW64 (64-bitowe rozmiary)";
        case d::RiffProblem::TooLarge:
            return "zbiór większy niż pozwala RIFF";
        case d::RiffProblem::TwoFmt:
            return "dwa bloki \"fmt \"";
        case d::RiffProblem::TwoData:
            return "dwa bloki \"data\"";
        case d::RiffProblem::BadFmt:
            return "blok \"fmt \" krótszy niż 16 bajtów";
        case d::RiffProblem::Malformed:
            return "blok wewnątrz RIFF sięga poza koniec zbioru";
        case d::RiffProblem::TooManyChunks:
            return "zbyt wiele bloków";
        case d::RiffProblem::TrailerTooLarge:
            return "zbyt długi ogon za RIFF";
    }
    return "";
}

// chunks: args[0] is the command, so exactly one file must follow. Options are not parsed here.
int chunks(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) return wrongUse(err, "chunks: jeden zbiór");
    const std::string& file = args[1];
    const std::optional<std::string> winPath = windowsPathFor(file, err);
    if (!winPath) return kExitFileError;
    const d::RiffLayout L = d::ScanRiffLayout(*winPath);
    // Only an I/O failure stops the command; a layout problem is still printed.
    if (L.IoError != 0) return fileError(err, file, L.IoError);
    out << "długość " << L.FileLength << ", rozmiar RIFF " << L.RiffSize << "\n";
    for (const d::RiffChunk& c : L.Chunks) {
        out << "\"" << c.Id << "\" offset " << c.Offset << " rozmiar " << c.SizeField;
        // Size is shown separately when it differs from the declared size; the note says the real
        // size runs to the end of the file.
        if (c.Size != c.SizeField) out << " (naprawdę " << c.Size << ", do końca zbioru)";
        if (!c.ListType.empty()) out << " typ \"" << c.ListType << "\"";
        out << "\n";
    }
    if (L.MissingPad) out << "brak bajtu wyrównania po ostatnim bloku\n";
    // Bytes left after the chunks are reported with their offset and length.
    if (L.TrailerStart < L.FileLength) {
        out << "ogon za blokami: offset " << L.TrailerStart << ", " << L.FileLength - L.TrailerStart
            << " bajtów\n";
    }
    // The prefix is added only for a real problem, so None prints just "zapis możliwy".
    out << (L.Problem == d::RiffProblem::None ? "" : "zapis niemożliwy: ") << problemText(L.Problem)
        << "\n";
    // Exit code OK even when writing is impossible, because the layout was read and printed.
    return kExitOk;
}

// ---- envelope ------------------------------------------------------------------------------

int envelope(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::optional<BatchArgs> a = parseBatchArgs(args, err, {.noOperands = "brak zbioru"});
    if (!a) return kExitUsage;
    // Takes a single file; several operands are a usage error. Use "envelope make" for batches.
    if (a->operands.size() > 1) return wrongUse(err, "envelope: jeden zbiór");
    const bool values = a->has("--values");
    const std::string& file = a->operands.front();
    const std::optional<std::string> winPath = windowsPathFor(file, err);
    if (!winPath) return kExitFileError;
    auto env = std::make_unique<d::EnvelopeData>();
    try {
        // A read failure is reported against the envelope's own path, not the recording's.
        d::ReadEnvelope(*winPath, *env);
    } catch (const services::EInOutError& e) {
        return fileError(err, d::EnvelopePathOf(file), e.ErrorCode);
    }
    out << "EnvelopePresent=" << (env->EnvelopePresent ? 1 : 0) << "\n";
    out << "EnvelopeSize=" << env->EnvelopeSize << "\n";
    out << "Points=" << env->pointCount() << "\n";
    // Twenty values per line. For example, 45 points give lines of 20, 20 and 5, with the last
    // newline added because 45 % 20 is not 0.
    if (values) {
        for (int32_t i = 0; i < env->pointCount(); ++i) {
            out << static_cast<int>(env->Envelope[i]) << ((i + 1) % 20 == 0 ? "\n" : " ");
        }
        if (env->pointCount() % 20 != 0) out << "\n";
    }
    return kExitOk;
}

}  // namespace

// Gives an empty string when the drive map yields no Windows path.
std::string WindowsPathOfHost(const std::string& hostPath) {
    // The drive map makes a relative path absolute and folds "." and ".." itself.
    return platform::windowsPathOf(hostPath).value_or(std::string());
}

namespace {

// Declared here because RunTool, defined before it, calls it.
int dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const ToolOptions& options);

}  // namespace

// Entry point. It handles help, per-command --help, option checks and missing files before handing
// over to dispatch.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            const ToolOptions& options) {
    if (args.empty()) return wrongUse(err, "brak polecenia");
    // "help X" resolves X among the registered commands. An unknown name is a usage error.
    if (args[0] == "help" && args.size() >= 2) {
        const CommandInfo* c = FindCommand({args.begin() + 1, args.end()});
        if (c == nullptr) return wrongUse(err, "nieznane polecenie " + args[1]);
        out << CommandHelp(*c);
        return kExitOk;
    }
    const CommandInfo* c = FindCommand(args);
    // Unregistered first words such as --help, --version or an unknown name go to dispatch, which
    // answers them.
    if (c == nullptr) return dispatch(args, out, err, options);
    // --help or -h anywhere from the first operand on wins over everything else, including bad
    // options.
    for (std::size_t i = FirstOperand(*c); i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            out << CommandHelp(*c);
            return kExitOk;
        }
    }
    // Invalid options stop the run before any file is touched.
    if (int e = CheckOptions(*c, args, err)) return e;
    // A file that is not there is said so in the command's words; the others are still done.
    const std::vector<std::size_t> missing = MissingOperands(*c, args, err);
    if (missing.empty()) return dispatch(args, out, err, options);
    // rest keeps the command words and options and drops only the missing operands. anyOperand
    // records whether a real operand still remains.
    std::vector<std::string> rest;
    bool anyOperand = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (std::find(missing.begin(), missing.end(), i) != missing.end()) continue;
        if (i >= FirstOperand(*c) && args[i].rfind('-', 0) != 0) anyOperand = true;
        rest.push_back(args[i]);
    }
    // set on a missing file does nothing, because its fields belong to that file.
    if (c->Takes == Operands::FileAndFields) return kExitFileError;
    ToolOptions named = options;
    std::size_t namedCount = 0;
    // Counts the operands as originally named. For example, "show a.wav b.wav --json" with b
    // missing still prints an array, holding one object.
    for (std::size_t i = FirstOperand(*c); i < args.size(); ++i)
        if (args[i].rfind('-', 0) != 0) ++namedCount;
    named.severalNamed = namedCount > 1;
    // When every named file is missing, the result is a file error. A JSON show about several
    // files still prints an empty array.
    if (!anyOperand) {
        // Nothing left to do; a JSON answer about several files is still an (empty) array.
        if (named.severalNamed && std::string(c->Name) == "show" &&
            std::find(args.begin(), args.end(), "--json") != args.end()) {
            out << "[]\n";
        }
        return kExitFileError;
    }
    const int rc = dispatch(rest, out, err, named);
    // A usage error from the remaining run is passed through; any other result becomes a file
    // error because a named file was missing.
    return rc == kExitUsage ? rc : kExitFileError;
}

namespace {

int dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const ToolOptions& options) {
    const std::string& command = args[0];
    // "envelope make" must be tested before plain envelope, which would otherwise take "make" as a
    // file name.
    if (command == "envelope" && args.size() >= 2 && args[1] == "make") {
        return envelopeMake(args, out, err, options);
    }
    if (command == "scan") return scan(args, out, err, options);
    if (command == "trim") return trim(args, out, err, options);
    if (command == "import") return importTags(args, out, err, options);
    if (command == "analyse") return analyse(args, out, err, options);
    if (command == "index") return indexLibrary(args, out, err, options);
    if (command == "find") return find(args, out, err, options);
    if (command == "show") return show(args, out, err, options);
    if (command == "set") return setFields(args, out, err);
    if (command == "mend-hours") return mendHours(args, out, err);
    if (command == "rm") return removeToTrash(args, out, err);
    if (command == "check") return check(args, out, err, options);
    if (command == "chunks") return chunks(args, out, err);
    if (command == "envelope") return envelope(args, out, err);
    // Help without a command name prints the full helpText; "help X" was handled in RunTool.
    if (command == "--help" || command == "-h" || command == "help") {
        out << helpText();
        return kExitOk;
    }
    if (command == "--version") {
        out << "sonvera-tool " << SONVERA_VERSION << "\n";
        return kExitOk;
    }
    // Anything else is a usage error naming the word that was given.
    return wrongUse(err, "nieznane polecenie " + command);
}

}  // namespace

}  // namespace tool
