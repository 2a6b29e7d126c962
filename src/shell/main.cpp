// Sonvera: process start, the forms in their fixed order, the catalog run, the end.
#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "audio/soundsystem.h"
#include "catalog/dkatalog.h"
#include "drawkit/application.h"
#include "drawkit/formscale.h"
#include "editors/dmagnet.h"
#include "editors/dopisnagr.h"
#include "platform/codepage.h"
#include "platform/system.h"
#include "services/dialogs.h"
#include "services/texthelpers.h"
#include "services/inifile.h"
#include "shell/cmdline.h"
#include "shell/mainform.h"
#include "shell/portio.h"

int main(int argc, char** argv) {
    // --help and --version answer at once, without a display or a sound device, and so does
    // a wrong call.
    const shell::StartRequest start =
        shell::ParseStartArguments({argv + 1, argv + argc}, std::cout, std::cerr);
    if (start.ExitCode >= 0) return start.ExitCode;
    // A directory or recording given (or the last run's place with --last) is where the
    // catalog opens: the working directory becomes it.
    std::string directory = start.Directory;
    shell::LastPlace last;
    const bool useLast = start.Last && directory.empty() && shell::ReadLastPlace(last) &&
                         ::chdir(last.Directory.c_str()) == 0;
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
        std::cerr << "sonvera: " << directory << ": Nie odnaleziono ścieżki (błąd 3)\n";
        return 1;
    }
    // The configuration file is the one argument the rest of the program reads.
    std::string configArg = start.ConfigFile;
    std::vector<char*> kept{argv[0]};
    if (!configArg.empty()) kept.push_back(configArg.data());
    platform::setCommandLine(static_cast<int>(kept.size()), kept.data());
    // There is no service manager on this system: the loader takes its non-NT path.
    shell::LoadPortDriver(nullptr, platform::isNtFamily());
    // Drive letters first, so the working directory and every later path map through them.
    services::LoadDriveMap(shell::ChosenConfigFile());

    // The self-drawn forms are scaled by a whole factor of our own (drawkit/formscale.h);
    // Qt's fractional scaling on top would blur or unevenly block their pixels.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // A factor the operator asked for scales every window alike, the dialogs too: Qt takes
    // it as its own whole-number factor (unless its own variable says otherwise).
    const std::string iniScale =
        services::ReadIniValue(shell::ChosenConfigFile(), "Katalogi", "Skala");
    const int requested = drawkit::RequestedFormScale(std::getenv("SONVERA_SCALE"), iniScale);
    const bool qtScales = requested > 1 && !qEnvironmentVariableIsSet("QT_SCALE_FACTOR");
    if (qtScales) qputenv("QT_SCALE_FACTOR", QByteArray::number(requested));
    drawkit::SonveraApplication app(argc, argv);
    if (qtScales || qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        drawkit::SetFormScale(1);  // Qt enlarges the forms with the dialogs
    } else {
        const QScreen* screen = QGuiApplication::primaryScreen();
        drawkit::SetFormScale(drawkit::ChooseFormScale(
            std::getenv("SONVERA_SCALE"), iniScale,
            screen != nullptr ? screen->logicalDotsPerInch() : 96.0));
    }
    // The sound output and its device list, chosen once; the log line says which plays.
    audio::InitializeSoundDevices();

    shell::TForm1 form1;
    form1.FormCreate();
    form1.StartWith(platform::utf8ToWin1250(start.FileName), useLast ? last.ViewMode : 0,
                    useLast ? last.SortMode : 0);
    form1.SetRemembersPlace(true);
    catalog::CatalogForm();      // created once, after the main form, before it is shown
    editors::DescriptionForm();  // the description dialog, made once and reused
    editors::MonitorForm();      // the monitor window, made once and reused for every playback

    // The main form itself never needs to appear: showing it means running the catalog.
    QTimer::singleShot(0, &form1, [&form1, &configArg] {
        // A configuration file named but unreadable is said, not silently replaced by the
        // defaults.
        if (!configArg.empty() && ::access(configArg.c_str(), R_OK) != 0) {
            services::WriteLogLine(
                platform::utf8ToWin1250("Nie można odczytać zbioru konfiguracyjnego " + configArg));
            services::ShowError(
                platform::utf8ToWin1250("Nie można odczytać zbioru konfiguracyjnego"),
                platform::utf8ToWin1250(configArg));
        }
        form1.FormShow();
    });
    const int rc = app.exec();
    // The forms (and with them every mixer) are gone once the loop has ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    audio::FinalizeSoundDevices();

    shell::UnloadPortDriver(nullptr, platform::isNtFamily());
    return rc;
}
