/*
 * Maps extended colour names to ids and reads palette documents into a QPalette or an
 * ExtendedPalette. The name table is indexed by id, so its order must follow the ColorId
 * enumeration; colorIdFromName turns it into a hash on first use. XmlPaletteReader walks the
 * document through one template, readDocument. That template applies each "color" element to a
 * copy of the base through the readColor overload matching the palette type, and keeps the copy
 * only if no XML error occurs. Skin::getColor reaches the extended palette of the application's
 * current style.
 */
#include "Palette.h"

#include "BaseStyle.h"
#include "StyleManager.h"

#include <QApplication>
#include <QHash>
#include <QIODevice>
#include <QStringList>
#include <QVector>

#include <stdexcept>

namespace Selvo {
namespace Style {

namespace {

// Document names of the extended colour ids, in id order.
const char* const kColorIdNames[] = {
    "None", "ToolButtonHighlight", "MenuItemHighlight", "Button1", "Button2", "Splitter1",
    "ChartPen", "ChartGrid", "Layers1", "Layers2", "Layers3", "ColorComponent1",
    "RangeGradientSlider1", "RangeGradientSlider2", "ColorWidget2Pen", "ColorPalette1",
    "ColorPalette2", "ColorPaletteDelimiter", "ColorPaletteInnerFrame", "ColorPaletteGradient0",
    "ColorPaletteGradient1", "ColorPaletteGradient2", "ColorBasketDark", "ColorBasketLight",
    "ColorBasketSelected", "ColorBasketNormal", "ColorButton1", "ColorButton2", "ColorButton3",
    "ColorButton4", "ColorButton5", "ComponentDark", "ComponentLight", "ViewportTilteScheme",
    "ZipViewUiBase", "ZipViewUiHighlight", "ZipViewUiText", "OverlayEdge", "OverlayTransparent",
    "SwatchesLine", "HintText", "HintBackground", "SepartingLines", "TabLineHighlight",
    "TabLineShadow", "TabShadow", "TabBorder", "WindowTitle", "WindowBorder", "RulersBackground",
    "RulersMarks", "RulersMouseMark", "NavigatorTicks", "RollupHeaderColor", "IndicatorArrowBase",
    "IndicatorArrowShadow", "IndicatorArrowHidhlight", "IndicatorArrowDisabled", "SliderFrame",
    "SliderArrow", "TopBarBackground", "ProgressBarBackground", "ProgressBarItem",
    "ShowCaseCheckedItem", "WindowBase", "WindowAlternateBase", "ViewportBackground",
    "DualSliderMiddleArea", "ViewportSplitterLine", "ViewportSplitterLineDisabled",
    "ActiveTabHeaderColor", "TabSelectedTextColor", "ButtonNormalColor", "ButtonHoveredColor",
    "ButtonClickedColor", "ButtonCheckedColor", "ButtonDisabledColor", "TooLButtonBorder",
    "RollupHeaderTextColor", "RollupTableInnerBorderColor", "DockingUnderTabTitleLineColor",
    "DockingWindowBorderColor", "DockingFilterFooterSeparatorColor", "SpinBoxBackgroundColor",
    "ScrollAreaDelimeter", "ShadowEffectColor", "ComboBoxFrameColor", "NavigatorImageFrameColor",
    "SliderHandleColor", "SliderLeftColor", "SpinBoxFrameColor", "RGBSliderHandleColor",
    "BrushPresetHoveredColor", "NewDockPresetClickedColor", "NewDockPresetHoveredColor",
    "NewDockPresetCheskedColor", "HistoryDefaultColor", "FileInfoDefaultColor",
    "FileInfoAlternativeColor", "BrushPresetUncheckedColor", "SliderHandleFrameColor",
    "ImageWindowCentralWidgetColor", "MenuAndComboboxSplittersColor", "FloatingDockFrameColor",
    "DoubleSliderHandsArea", "SliderDisableHandleFrameColor", "SliderDisableHandleColor",
    "PicturePresetComboBackSelectColor", "PicturePresetComboBackHoverColor",
    "PicturePresetComboFrameNormalColor", "PicturePresetComboFrameSelectColor",
    "NotificationsNewsItemBackgroundColor", "ProductModeHoveredColor", "ProductModeSelectedColor",
    "ProductModeActiveColor", "OnKeyBoardFocusColor",
};
// The check guards only the table's length; a name placed out of order would still compile and
// give its colour to the wrong id.
static_assert(sizeof(kColorIdNames) / sizeof(kColorIdNames[0]) == Skin::ColorIdCount,
              "one document name per colour id");

// Names of Qt's palette roles as the standard document spells them; role 17
// has no name.
struct RoleName {
    const char* name;
    QPalette::ColorRole role;
};
// Matched exactly and case-sensitively by readColor(QPalette&); a role absent from this table
// cannot be set from a document.
const RoleName kRoleNames[] = {
    {"WindowText", QPalette::WindowText},
    {"Button", QPalette::Button},
    {"Light", QPalette::Light},
    {"Midlight", QPalette::Midlight},
    {"Dark", QPalette::Dark},
    {"Mid", QPalette::Mid},
    {"Text", QPalette::Text},
    {"BrightText", QPalette::BrightText},
    {"ButtonText", QPalette::ButtonText},
    {"Base", QPalette::Base},
    {"Window", QPalette::Window},
    {"Shadow", QPalette::Shadow},
    {"Highlight", QPalette::Highlight},
    {"HighlightedText", QPalette::HighlightedText},
    {"Link", QPalette::Link},
    {"LinkVisited", QPalette::LinkVisited},
    {"AlternateBase", QPalette::AlternateBase},
    {"ToolTipBase", QPalette::ToolTipBase},
    {"ToolTipText", QPalette::ToolTipText},
};

const char* const kDocumentType = "palette";
const char* const kColorElement = "color";
const char* const kNameAttribute = "name";
const char* const kNotAPalette = "Type of document is not a palette";

// The numbers of one colour attribute: split at ';', empty parts dropped,
// each part read as a decimal integer (a part that is no number reads 0).
QVector<int> colorNumbers(const QXmlStreamAttributes& attributes, const char* attribute)
{
    // Qt::SkipEmptyParts makes "10;;20;" read as two numbers, 10 and 20, and a missing attribute
    // read as no numbers.
    const QStringList parts =
        attributes.value(QLatin1String(attribute)).toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVector<int> numbers;
    numbers.reserve(parts.size());
    for (const QString& part : parts)
        numbers.append(part.toInt(nullptr, 10));
    return numbers;
}

// True when the first count numbers are colour components (0 to 255);
// anything else is no colour and is skipped like a missing one.
bool areComponents(const QVector<int>& numbers, int count)
{
    // With count 0 the loop never runs and any vector passes, even an empty one.
    if (numbers.size() < count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (numbers[i] < 0 || numbers[i] > 255)
            return false;
    }
    return true;
}

} // namespace

namespace Skin {

QString colorIdName(int id)
{
    if (id < 0 || id >= ColorIdCount)
        return QString();
    return QString::fromLatin1(kColorIdNames[id]);
}

ColorId colorIdFromName(const QString& name)
{
    // The table is built on the first call only, and C++ runs this initialization once even across
    // threads; later calls only look up.
    static const QHash<QString, int> ids = [] {
        QHash<QString, int> table;
        for (int id = 0; id < ColorIdCount; ++id)
            table.insert(QString::fromLatin1(kColorIdNames[id]), id);
        return table;
    }();
    // An unknown name and the name "None" both give None, which the readers treat as no colour.
    return static_cast<ColorId>(ids.value(name, None));
}

QColor getColor(ColorId id, QColor def)
{
    // qobject_cast yields null both when there is no application style and when it is no
    // SelvoStyle; either way def comes back.
    const auto* style = qobject_cast<const SelvoStyle*>(StyleManager::applicationStyle());
    if (!style)
        return def;
    return style->extendedPalette()->getColor(id, def);
}

} // namespace Skin

void ExtendedPalette::setColor(Skin::ColorId id, const QColor& color)
{
    // rgba() keeps 8 bits per channel, so a colour with wider channels is stored rounded.
    m_colors.insert(id, color.rgba());
}

QColor ExtendedPalette::getColor(Skin::ColorId id, const QColor& def) const
{
    const auto it = m_colors.constFind(id);
    if (it == m_colors.constEnd())
        return def;
    // fromRgba restores the stored alpha, so a colour read from four numbers keeps its
    // transparency.
    return QColor::fromRgba(it.value());
}

XmlPaletteReader::XmlPaletteReader(QIODevice* device) : m_reader(device) {}

template <class Palette>
Palette XmlPaletteReader::readDocument(const Palette& base)
{
    // Colours go onto a copy, so base stays untouched for the Invalid case below.
    Palette working = base;
    // The reader consumes the device: a second read call on the same reader finds it at its end
    // and returns its base unchanged.
    while (!m_reader.atEnd()) {
        switch (m_reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // Any element named "color" is read wherever it sits; the root element's name is not
            // checked.
            if (m_reader.name() == QLatin1String(kColorElement))
                readColor(working);
            break;
        case QXmlStreamReader::DTD:
            // A document with no DTD never reaches this check and is read as a palette.
            if (m_reader.dtdName() != QLatin1String(kDocumentType))
                throw std::runtime_error(kNotAPalette);
            break;
        case QXmlStreamReader::Invalid:
            // Malformed or truncated document: nothing of it is kept.
            return base;
        default:
            break;
        }
    }
    return working;
}

QPalette XmlPaletteReader::readStdPalette(const QPalette& base)
{
    // Each wrapper instantiates readDocument for one palette type, which picks the matching
    // readColor overload.
    return readDocument(base);
}

ExtendedPalette XmlPaletteReader::readExtPalette(const ExtendedPalette& base)
{
    return readDocument(base);
}

void XmlPaletteReader::readColor(QPalette& palette)
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    // Surrounding spaces in the name are ignored but case is not: " Button " matches Button,
    // "button" matches nothing.
    const QString name = attributes.value(QLatin1String(kNameAttribute)).toString().trimmed();
    const RoleName* found = nullptr;
    for (const RoleName& entry : kRoleNames) {
        if (name == QLatin1String(entry.name)) {
            found = &entry;
            break;
        }
    }
    if (!found)
        return;

    struct GroupAttribute {
        QPalette::ColorGroup group;
        const char* attribute;
    };
    static const GroupAttribute groups[] = {
        {QPalette::Active, "active"},
        {QPalette::Inactive, "inactive"},
        {QPalette::Disabled, "disabled"},
    };
    // Groups are read independently: a colour may set only "active" and leave the base palette's
    // inactive and disabled brushes in place.
    for (const GroupAttribute& group : groups) {
        const QVector<int> rgb = colorNumbers(attributes, group.attribute);
        // A group with fewer than three numbers (or numbers that are no
        // colour components) has no colour to give: its brush keeps the base
        // palette's value.
        if (!areComponents(rgb, 3))
            continue;
        // Only the first three numbers are used and the colour is always opaque: "10;20;30;40"
        // sets (10, 20, 30) and drops the 40.
        palette.setBrush(group.group, found->role, QBrush(QColor(rgb[0], rgb[1], rgb[2], 255)));
    }
}

void XmlPaletteReader::readColor(ExtendedPalette& palette)
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    const QString name = attributes.value(QLatin1String(kNameAttribute)).toString().trimmed();
    const Skin::ColorId id = Skin::colorIdFromName(name);
    if (id == Skin::None)
        return;
    // Extended colours take only the "active" attribute; any other group attribute is ignored.
    const QVector<int> numbers = colorNumbers(attributes, "active");
    // Every number must be a component, not just the first few: "0;0;300" rejects the whole
    // colour. An empty list passes here and is dropped below, as are counts other than three or
    // four.
    if (!areComponents(numbers, numbers.size()))
        return;
    // Three numbers give an opaque colour and a fourth is the alpha, so "0;0;0;128" stores black
    // at about half opacity.
    if (numbers.size() == 3)
        palette.setColor(id, QColor(numbers[0], numbers[1], numbers[2], 255));
    else if (numbers.size() == 4)
        palette.setColor(id, QColor(numbers[0], numbers[1], numbers[2], numbers[3]));
}

} // namespace Style
} // namespace Selvo
