// What every sonvera-tool command shares.
#include "tool/toolcommon.h"

#include <cstdio>
#include <ostream>
#include <system_error>

#include "descriptions/accept.h"
#include "descriptions/opis.h"
#include "descriptions/recording.h"
#include "descriptions/recordinglock.h"
#include "descriptions/savetransaction.h"
#include "platform/codepage.h"
#include "services/dialogs.h"
#include "services/paths.h"
#include "services/texthelpers.h"
#include "tool/tool.h"

namespace tool::internal {

namespace d = descriptions;

// Texts of the description are Mazovia in memory; the terminal gets UTF-8.
std::string mazoviaToUtf8(const std::string& text) {
    return platform::win1250ToUtf8(services::MazoviaToWin1250(text));
}

std::string win1250ToUtf8(const std::string& text) {
    return platform::win1250ToUtf8(text);
}

// "<file>: <Polish message> (błąd <n>)" on stderr.
int fileError(std::ostream& err, const std::string& file, platform::DosError code) {
    err << "sonvera-tool: " << file << ": " << win1250ToUtf8(services::ErrorText(code));
    if (code == platform::errForeignJournal) {
        // Which file stops the save: the hidden journal beside the recording, and whose it is.
        const std::string note = d::TakeJournalNote();
        if (!note.empty()) {
            err << " (" << win1250ToUtf8(note) << "; sprawdź go i usuń, jeśli nie trwa zapis)";
        } else {
            const std::size_t slash = file.find_last_of('/');
            const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
            err << " (ukryty zbiór ." << name << ".svjournal; sprawdź, czyj jest, i usuń go)";
        }
    }
    err << " (błąd " << code << ")\n";
    return kExitFileError;
}

void unreadableDirectory(std::ostream& err, const std::string& dir, int errnoValue) {
    err << "sonvera-tool: " << dir << ": katalogu nie można odczytać ("
        << std::generic_category().message(errnoValue) << ")\n";
}

// The Windows path of FILE, or an error already reported.
std::optional<std::string> windowsPathFor(const std::string& file, std::ostream& err) {
    std::string path = WindowsPathOfHost(file);
    if (path.empty()) {
        err << "sonvera-tool: " << file
            << ": ścieżka poza dyskami programu albo ze znakami spoza strony kodowej 1250\n";
        return std::nullopt;
    }
    return path;
}

bool isRecordingExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    // Host paths too: only the name after the last '/' or '\\' counts.
    return services::IsRecordingName(slash == std::string::npos ? path : path.substr(slash + 1));
}

// Loads a recording with its description as the description dialog does.
int loadRecording(const std::string& file, const std::string& winPath, d::SygnalType& s,
                  std::ostream& err) {
    if (!isRecordingExtension(winPath)) return fileError(err, file, platform::errBadFormat);
    s = d::SygnalType{};
    s.FileName = winPath;
    std::string dir, name, ext;
    services::SplitFilePath(winPath, dir, name, ext);
    s.Name = name;
    try {
        d::LoadRecording(s, true);
    } catch (const services::EInOutError& e) {
        return fileError(err, file, e.ErrorCode);
    }
    if (d::LastIoError != 0) return fileError(err, file, d::LastIoError);
    return kExitOk;
}

int editRecording(const std::string& file, const std::string& winPath, const EditFunction& edit,
                  std::ostream& err) {
    if (!services::IsRecordingName(winPath)) return fileError(err, file, platform::errBadFormat);
    // The recording stays locked from the load to the end of the save, so that another
    // writer's fields are neither lost nor mixed with these.
    d::RecordingLock lock;
    if (platform::DosError e = lock.acquire(winPath)) return fileError(err, file, e);
    try {
        // As the catalog's Info button: the file is checked before its description is edited.
        if (!d::CheckRecordingFile(winPath)) {
            err << "sonvera-tool: " << file << ": opisu nie można zmienić\n";
            return kExitFileError;
        }
        d::SygnalType s;
        if (int rc = loadRecording(file, winPath, s, err)) return rc;
        (void)d::TakeJournalNote();
        if (const std::optional<d::DescriptionEdit> change = edit(s))
            d::AcceptDescription(s, *change);
    } catch (const services::EInOutError& e) {
        return fileError(err, file, e.ErrorCode);
    }
    // A journal of somebody else's finished save that could not be removed: said once.
    if (const std::string note = d::TakeJournalNote(); !note.empty())
        err << "sonvera-tool: " << file << ": " << win1250ToUtf8(note) << "\n";
    return kExitOk;
}

bool descriptionText(const std::string& utf8, std::string& mazovia, std::string& why) {
    bool ok = true;
    const std::string win = platform::utf8ToWin1250(utf8, &ok);
    if (!ok) {
        why = "znaki spoza strony kodowej 1250";
        return false;
    }
    // A line break would start another field of the sidecar: control characters are refused,
    // and so is any character the description would store as another letter.
    const services::TypedText typed = services::TypedDescriptionText(win);
    if (!typed.Ok) {
        const auto c = static_cast<unsigned char>(typed.Refused);
        if (c < 0x20 || c == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", c);
            why = std::string("znak sterujący ") + code + " w wartości";
        } else {
            why = "znaku \u201E" + win1250ToUtf8(std::string(1, typed.Refused)) +
                  "\u201D nie można zapisać w opisie";
        }
        return false;
    }
    mazovia = typed.Mazovia;
    return true;
}

}  // namespace tool::internal
