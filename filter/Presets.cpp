#include "Presets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>
#include <QtGlobal>

// The built-in preset file is compiled into this library; naming it here
// keeps a static link from dropping its registration.
static void registerPresetResource()
{
    Q_INIT_RESOURCE(velmora_presets);
}

namespace Selvo {

namespace {

// The preset file numbers its entries in its own order: ids 2-22 are those of
// the parameter table, 23-25 are image entries nothing reads, and 26-28 carry
// the deformation values.
int presetFileField(int fileId)
{
    if (fileId >= 2 && fileId <= 9)
        return fileId - 2;
    if (fileId >= 12 && fileId <= 17)
        return fileId - 4;
    if (fileId >= 20 && fileId <= 22)
        return fileId - 6;
    if (fileId >= 26 && fileId <= 28)
        return fileId - 6;
    return -1;
}

// Half away from zero; NaN gives 0 and values beyond 32 bits saturate, so
// that no text in a file can cause an undefined conversion.
std::int32_t roundToInt(float f)
{
    if (!(f == f))
        return 0;
    const float r = std::round(f);
    if (r >= 2147483648.0f)
        return INT32_MAX;
    if (r < -2147483648.0f)
        return INT32_MIN;
    return static_cast<std::int32_t>(r);
}

// The display names by id, marked for the translation tools; each matches the
// name in the parameter table (uiItemInfo). Group ends have none.
const char* const kDisplayNames[kLastUIItem + 1] = {
    nullptr,
    QT_TRANSLATE_NOOP("VelmoraVideo", "Image"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Region"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Gradient level"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Factor"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Tolerance stroke"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Finishing"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Relief"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Vivid stroke"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Seed"),
    nullptr,
    QT_TRANSLATE_NOOP("VelmoraVideo", "Strokes"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Thickness stroke"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Length stroke"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Min length stroke"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Thickness hair"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Density hair"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Spread stroke"),
    nullptr,
    QT_TRANSLATE_NOOP("VelmoraVideo", "Abstract"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Stroke hue"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Stroke saturation"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Stroke luminance"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Deformation amount"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Deformation detail"),
    QT_TRANSLATE_NOOP("VelmoraVideo", "Deformation random"),
    nullptr,
    QT_TRANSLATE_NOOP("VelmoraVideo", "Preset"),
};

} // namespace

std::vector<Preset> load_presets(const QString& path)
{
    std::vector<Preset> presets;
    // No name is a file that cannot be opened; asking QFile would warn.
    if (path.isEmpty())
        return presets;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return presets;

    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != QLatin1String("Preset"))
            continue;

        Preset preset;
        const QXmlStreamAttributes attrs = reader.attributes();
        preset.name = attrs.value(QLatin1String("Name")).toString().toStdString();
        preset.product = attrs.value(QLatin1String("P")).toString().toStdString();

        bool closed = false;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isEndElement() && reader.name() == QLatin1String("Preset")) {
                closed = true;
                break;
            }
            if (!reader.isStartElement() || reader.name() != QLatin1String("Param"))
                continue;
            const QXmlStreamAttributes p = reader.attributes();
            const int id = p.value(QLatin1String("Id")).toInt();  // 0 when not a number
            if (!p.hasAttribute(QLatin1String("Value")))
                continue;
            const int field = presetFileField(id);
            if (field < 0)
                continue;
            preset.values[field] = roundToInt(p.value(QLatin1String("Value")).toFloat());
        }
        if (closed)
            presets.push_back(std::move(preset));
    }

    if (reader.hasError())
        qCritical("load_presets() - QXmlStreamReader return error: %s\n", reader.errorString().toUtf8().constData());

    // Byte order of the UTF-8 names; equal names keep their file order.
    std::stable_sort(presets.begin(), presets.end(),
                     [](const Preset& a, const Preset& b) { return a.name < b.name; });
    return presets;
}

const std::vector<Preset>& builtinPresets()
{
    // A function-local static: the first caller builds it, concurrent first
    // callers wait for it, and later calls only read it.
    static const std::vector<Preset> builtin = [] {
        registerPresetResource();
        std::vector<Preset> list = load_presets(QStringLiteral(":/presets/builtin"));
        Preset def;
        def.name = QCoreApplication::translate("Preset", "Default").toStdString();
        list.insert(list.begin(), std::move(def));
        return list;
    }();
    return builtin;
}

std::string names(const std::vector<Preset>& presets)
{
    std::string text = QCoreApplication::translate("Preset", "Custom").toStdString();
    // The built-in list keeps the "Default" name of the language it was built
    // in; the combo shows it in the language loaded now, as it does "Custom".
    const bool builtin = &presets == &builtinPresets();
    for (const Preset& p : presets) {
        text += '|';
        if (builtin && &p == &presets.front())
            text += QCoreApplication::translate("Preset", "Default").toStdString();
        else
            text += p.name;
    }
    return text;
}

std::string GetParamNameStr(int id)
{
    if (id < kFirstUIItem || id > kLastUIItem || kDisplayNames[id] == nullptr)
        return std::string();
    return QCoreApplication::translate("VelmoraVideo", kDisplayNames[id]).toStdString();
}

} // namespace Selvo
