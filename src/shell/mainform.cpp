// The main form; see mainform.h.
#include "mainform.h"

#include <QCoreApplication>

#include "catalog/catalogsettings.h"
#include "catalog/dkatalog.h"
#include "drawkit/grid.h"
#include "platform/filesystem.h"
#include "platform/system.h"
#include "services/inifile.h"
#include "services/texthelpers.h"
#include "shell/cmdline.h"
#include "shell/hooks.h"

namespace shell {

namespace {
constexpr const char* kConfigFile = "SONVERA.INI";
constexpr const char* kProgramName = "SONVERA";
}  // namespace

// platform's command line is set in main to the program name plus at most the configuration file,
// so parameter 1 is either that file or absent. Shorter arguments fall back to the default.
std::string ChosenConfigFile() {
    if (platform::paramCount() >= 1) {
        std::string arg = platform::paramStr(1);
        if (arg.size() >= 5) return arg;
    }
    return kConfigFile;
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Form1");
    setGeometry(104, 86, 696, 480);
}

// Must run before StartWith, which overrides the view, sort and cursor name set here.
void TForm1::FormCreate() {
    drawkit::InitUtilities();

    services::InitStartDir();
    catalog::KatStan& k = katStan_;
    k.Title = "Nagrania";
    k.Directory = services::StartDir;
    k.Extensions = ".WAV:.MP2:.MP3";
    k.SortMode = catalog::sortName;
    k.ViewMode = catalog::vmTitles;
    k.AllowDelete = 1;
    k.SelName.clear();
    k.SelBase.clear();
    k.SelPath.clear();
    k.Hook1.Label = "~Info";
    k.Hook1.Handler = InfoHook;
    // Slot 3 stays empty: an empty label hides its button.
    k.Hook2.Label = "~Play";
    k.Hook2.Handler = PlayHook;
    k.Hook4.Label = "Jest";
    k.Hook4.Handler = TitleHook;
    k.Hook5.Label = "Jest";
    k.Hook5.Handler = TechInfoHook;

    // Settings are reset before they are read, so keys missing from the file keep their defaults.
    catalog::ResetCatalogSettings();
    configFile_ = kConfigFile;
    if (services::CheckConfigFile(configFile_, kProgramName))
        catalog::ReadCatalogSettings(configFile_);
    // Overrides the AllowDelete value set above with the configuration's choice.
    k.AllowDelete = catalog::Settings.CzyKasZmien ? 1 : 0;
}

// Out-of-range values, such as the 0 passed without --last, leave the defaults from FormCreate in
// place.
void TForm1::StartWith(const std::string& selName, int viewMode, int sortMode) {
    if (!selName.empty()) katStan_.SelName = selName;
    if (viewMode >= catalog::vmNames && viewMode <= catalog::vmTechInfo)
        katStan_.ViewMode = static_cast<uint8_t>(viewMode);
    if (sortMode >= catalog::sortName && sortMode <= catalog::sortSize)
        katStan_.SortMode = static_cast<uint8_t>(sortMode);
}

void TForm1::FormShow() {
    catalog::RunCatalog(katStan_);
    if (remembersPlace_) {
        // The last place is written only when the catalog's final directory resolves without error
        // to an existing host path.
        const platform::HostPath dir = platform::resolvePath(katStan_.Directory);
        if (dir.error == 0 && dir.exists)
            WriteLastPlace({dir.host, katStan_.ViewMode, katStan_.SortMode});
    }
    // Ending here makes app.exec in main return, and shutdown follows.
    QCoreApplication::quit();
}

}  // namespace shell
