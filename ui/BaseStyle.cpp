/*
 * Builds the skinned styles. Each constructor names the style and stores its resource folder in
 * the "ResourcePath" property, and prefix() reads that folder back to locate the palette files and
 * skin pictures. Both palettes are read from the folder on first request and kept in mutable
 * members, so const getters can cache them. Pictures go through the process-wide QPixmapCache
 * under the requesting style's prefix plus name, and missing ones are borrowed from other folders.
 */
#include "BaseStyle.h"

#include "Palette.h"
#include "StyleConstants.h"
#include "StyleManager.h"
#include "UiResources.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QPixmapCache>

#include <stdexcept>

namespace Selvo {
namespace Style {

namespace {

// Registers the style resource tree once per process, whichever style is
// built first.
void registerStyleResources()
{
    // A function-local static is initialised once even under concurrent first calls, so
    // qInitResources_SelvoStyle runs once however many styles are built.
    static const bool registered = [] {
        qInitResources_SelvoStyle();
        return true;
    }();
    (void)registered;
}

// Loads a borrowed picture and caches it under the requesting style's key.
bool loadInto(const QString& path, const QString& key, QPixmap& pixmap)
{
    QPixmap loaded;
    // On a failed load neither the cache nor the caller's pixmap is touched.
    if (!StyleManager::LoadPixmap(loaded, path, RasterizerDefault))
        return false;
    // The cache key is the requester's, not the path loaded, so a borrowed picture is found by the
    // next cache lookup in getPixmap without loading it again.
    QPixmapCache::insert(key, loaded);
    pixmap = loaded;
    return true;
}

} // namespace

BaseStyle::BaseStyle() = default;

BaseStyle::~BaseStyle() = default;

// A timer id of 0 means no animation timer runs.
SelvoStyle::SelvoStyle() : m_scale(Scale::Unscaled), m_animationTimer(0), m_animationStep(0)
{
    registerStyleResources();
    // The variants' constructors run after this one and overwrite the name and folder set here.
    setResourceFolder(Names::SelvoStyle, Folders::SelvoStyle);
}

SelvoStyle::~SelvoStyle() = default;

void SelvoStyle::setResourceFolder(const char* objectName, const char* folder)
{
    setObjectName(QLatin1String(objectName));
    setProperty(resourcePathProperty, QString::fromLatin1(folder));
}

int SelvoStyle::GetStyleFamily() const
{
    return Family::Skinned;
}

QString SelvoStyle::prefix() const
{
    return property(resourcePathProperty).toString();
}

double SelvoStyle::dpiScaled(double x) const
{
    // For example, at scale 1.5 a length of 4 becomes 6.
    return x * m_scale;
}

double SelvoStyle::styleScale() const
{
    return m_scale;
}

void SelvoStyle::setStyleScale(double scale)
{
    m_scale = scale;
}

QPalette SelvoStyle::standardPalette() const
{
    if (m_palette)
        return *m_palette;
    // Kept before reading, so that a document that cannot be read is not
    // tried again.
    m_palette = std::make_unique<QPalette>();
    const QString path = prefix() + QLatin1String(Files::StandardPalette);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Can not find standard palette file:" << path;
        return *m_palette;
    }
    // A parse failure leaves the default palette stored above, and it is returned from then on.
    try {
        XmlPaletteReader reader(&file);
        *m_palette = reader.readStdPalette(QPalette());
    } catch (const std::exception&) {
        qDebug() << "Can not parse standard palette file:" << path;
    }
    return *m_palette;
}

ExtendedPalette* SelvoStyle::extendedPalette() const
{
    if (m_extendedPalette)
        return m_extendedPalette.get();
    m_extendedPalette = std::make_unique<ExtendedPalette>();
    const QString path = prefix() + QLatin1String(Files::ExtendedPalette);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Can not find extended palette file:" << path;
        return m_extendedPalette.get();
    }
    try {
        XmlPaletteReader reader(&file);
        *m_extendedPalette = reader.readExtPalette(ExtendedPalette());
    } catch (const std::exception&) {
        qDebug() << "Can not parse extended palette file:" << path;
    }
    return m_extendedPalette.get();
}

bool SelvoStyle::getPixmap(const char* name, QPixmap& pixmap) const
{
    const QString relative = name ? QString::fromUtf8(name) : QString();
    const QString key = prefix() + relative;
    // A cache hit fills the pixmap and skips every load.
    if (QPixmapCache::find(key, &pixmap))
        return true;
    // The key is also the path in the style's own folder.
    if (loadInto(key, key, pixmap))
        return true;

    // The installed style, not necessarily this one, decides which folder
    // lends its pictures first.
    const QStyle* current = StyleManager::applicationStyle();
    const QString currentName = current ? current->objectName() : QString();
    // Only these two installed-style names try the dark folder before the SelvoStyle folder.
    if (currentName == QLatin1String(Names::DaraviZizo) || currentName == QLatin1String(Names::MidStyle)) {
        if (loadInto(QLatin1String(Folders::DarkStyle) + relative, key, pixmap))
            return true;
    }
    return loadInto(QLatin1String(Folders::SelvoStyle) + relative, key, pixmap);
}

DarkStyle::DarkStyle()
{
    // This overrides the SelvoStyle folder that the base constructor has already set.
    setResourceFolder(Names::DarkStyle, Folders::DarkStyle);
}

DarkStyle::~DarkStyle() = default;

MidStyle::MidStyle()
{
    setResourceFolder(Names::MidStyle, Folders::MidStyle);
}

MidStyle::~MidStyle() = default;

} // namespace Style
} // namespace Selvo
