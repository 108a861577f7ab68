#include "UiTestSupport.h"

#include "AppVars.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cctype>

namespace UiTest {

RecordingApplication::RecordingApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    connect(this, &RecordingApplication::styleChanged, this, [this] { ++styleChanges; });
}

void RecordingApplication::setStyleScale(double scale)
{
    scales.append(scale);
}

RecordingApplication* app()
{
    static int argc = 1;
    static char name[] = "test_ui_style";
    static char* argv[] = {name, nullptr};
    // Kept for the whole process: Qt's own teardown at exit does the rest.
    static RecordingApplication* instance = new RecordingApplication(argc, argv);
    return instance;
}

TemporarySettings::TemporarySettings()
{
    Selvo::Locations::setSettingsFolders(m_dir.path() + QStringLiteral("/user"),
                                         m_dir.path() + QStringLiteral("/system"));
}

TemporarySettings::~TemporarySettings()
{
    Selvo::Locations::setSettingsFolders();
}

void TemporarySettings::setUserValue(const QString& key, const QVariant& value)
{
    QSettings settings(QSettings::UserScope, Selvo::AppVars::companyName(),
                       Selvo::AppVars::applicationName());
    settings.setValue(key, value);
    settings.sync();
}

namespace {
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings.append(text);
    else if (g_previous)
        g_previous(type, context, text);
}
} // namespace

WarningCollector::WarningCollector()
{
    g_warnings.clear();
    g_previous = qInstallMessageHandler(collect);
}

WarningCollector::~WarningCollector()
{
    qInstallMessageHandler(g_previous);
}

QStringList WarningCollector::warnings() const
{
    return g_warnings;
}

std::string caseName(size_t index, const std::string& text)
{
    std::string name = std::to_string(index) + "_";
    for (char c : text)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

QColor centreColor(const QImage& image)
{
    if (image.isNull())
        return QColor();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QColor centreColor(const QPixmap& pixmap)
{
    return centreColor(pixmap.toImage());
}

QString writePng(const QString& path, const QColor& color, const QSize& size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    image.save(path, "PNG");
    return path;
}

} // namespace UiTest
