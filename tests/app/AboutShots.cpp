// Writes pictures of the About dialog, for people to look at: one PNG per
// language and UI scale, named about-<language>-<scale in percent>.png.
//
//   velmora_about_shots <output folder> [languages] [scales]
//
// languages and scales are comma-separated ("en,de" and "1.0,1.5" by
// default). Scales above 1 need a screen large enough for them (run under
// Xvfb with a 2560 x 1600 screen, see scripts/about-screenshots.sh); the
// program fails when the installed scale or the dialog's width is not the
// one asked for. It keeps its settings in a temporary folder. A picture
// replaces an earlier one only when all of it was written; one that cannot
// be written (a full disk, a file-size limit) fails the run with the reason.

#include "AppVars.h"
#include "Languages.h"
#include "SelvoApplication.h"
#include "StyleManager.h"
#include "VideoAbout0.h"
#include "WholeFile.h"

#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder> [languages] [scales]\n", argv[0]);
        return 2;
    }
    QString const outDir = QString::fromLocal8Bit(argv[1]);
    std::signal(SIGXFSZ, SIG_IGN);
    QStringList const languages =
        QString::fromLatin1(argc > 2 ? argv[2] : "en,de").split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList const scales =
        QString::fromLatin1(argc > 3 ? argv[3] : "1.0,1.5").split(QLatin1Char(','), Qt::SkipEmptyParts);

    QTemporaryDir home;
    Selvo::Locations::setSettingsFolders(home.path() + QStringLiteral("/config"),
                                         home.path() + QStringLiteral("/system"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    // Only warnings and errors of Qt's own categories on the console.
    QDir().mkpath(home.path() + QStringLiteral("/data/SELVO"));
    QFile rules(home.path() + QStringLiteral("/data/SELVO/LogRules.txt"));
    if (rules.open(QIODevice::WriteOnly))
        rules.write("[common]\nqt*=warning\n");
    rules.close();
    std::strncpy(Selvo::qm_name, "velmora_for_ae", sizeof Selvo::qm_name - 1);

    int appArgc = 1;
    char name[] = "velmora_about_shots";
    char* appArgv[] = {name, nullptr};
    Selvo::SelvoApplication app(appArgc, appArgv);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create the folder %s\n", qPrintable(outDir));
        return 1;
    }

    int failures = 0;
    for (QString const& language : languages) {
        app.switchLanguage(language);
        if (app.language() != language) {
            std::fprintf(stderr, "language %s is not offered\n", qPrintable(language));
            ++failures;
            continue;
        }
        for (QString const& scaleText : scales) {
            double const scale = scaleText.toDouble();
            using Selvo::Style::StyleManager;
            StyleManager::applyStyle(StyleManager::createStyle(QStringLiteral("SelvoStyle")), scale);
            if (StyleManager::StyleScale() != scale) {
                std::fprintf(stderr, "scale %s was capped to %g: the screen is too small\n",
                             qPrintable(scaleText), StyleManager::StyleScale());
                ++failures;
                continue;
            }
            Selvo::VideoAbout0 dialog;
            dialog.show();
            for (int i = 0; i < 10; ++i) {
                QCoreApplication::processEvents();
                QThread::msleep(10);
            }
            int const expectedWidth = static_cast<int>(std::trunc(584 * scale));
            if (dialog.width() != expectedWidth) {
                std::fprintf(stderr, "dialog is %d wide at scale %g, expected %d\n", dialog.width(), scale,
                             expectedWidth);
                ++failures;
            }
            QString const file = QDir(outDir).filePath(
                QStringLiteral("about-%1-%2.png").arg(language).arg(std::lround(scale * 100)));
            QString const reason = Selvo::replaceFileWithEncoded(
                file, [&](QIODevice* device) { return dialog.grab().save(device, "PNG"); },
                QStringLiteral("the picture cannot be encoded as PNG"));
            if (!reason.isEmpty()) {
                std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(file), qPrintable(reason));
                ++failures;
                continue;
            }
            std::printf("%s (%dx%d)\n", qPrintable(file), dialog.width(), dialog.height());
        }
    }
    return failures == 0 ? 0 : 1;
}
