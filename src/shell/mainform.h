// The invisible main form: fills the catalog configuration, reads the settings, and runs the
// catalog when it is shown; the program ends when the catalog closes.
#pragma once

#include <QWidget>

#include "catalog/katstan.h"

namespace shell {

class TForm1 : public QWidget {
public:
    explicit TForm1(QWidget* parent = nullptr);

    void FormCreate();
    // Runs the catalog modally, then asks the application to end.
    void FormShow();

    // Where the catalog opens instead of the working directory's defaults: the cursor on
    // selName (Windows-1250; empty: as usual), and a view and sort mode (0: as usual).
    void StartWith(const std::string& selName, int viewMode, int sortMode);
    // After the run, the directory, view and sort are kept for --last (see cmdline.h).
    void SetRemembersPlace(bool on) { remembersPlace_ = on; }

    catalog::KatStan& KatStan() { return katStan_; }
    const std::string& ConfigFileName() const { return configFile_; }

private:
    catalog::KatStan katStan_;
    std::string configFile_;
    bool remembersPlace_ = false;
};

// The configuration file as the program-name check chooses it: the first command-line
// argument when it has at least 5 characters, else "SONVERA.INI".
std::string ChosenConfigFile();

}  // namespace shell
