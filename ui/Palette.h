#pragma once

// Palette documents of the skinned styles: the standard colours of Qt's
// palette roles and a table of additional named colours that the drawing
// code asks for by id.

#include <QColor>
#include <QMap>
#include <QPalette>
#include <QRgb>
#include <QString>
#include <QXmlStreamReader>

class QIODevice;

namespace Selvo {
namespace Style {

namespace Skin {

// The extended colour ids. The enumerator names are also the colour names
// of the palette documents, spelled exactly as the documents spell them.
enum ColorId {
    None = 0,
    ToolButtonHighlight,
    MenuItemHighlight,
    Button1,
    Button2,
    Splitter1,
    ChartPen,
    ChartGrid,
    Layers1,
    Layers2,
    Layers3,
    ColorComponent1,
    RangeGradientSlider1,
    RangeGradientSlider2,
    ColorWidget2Pen,
    ColorPalette1,
    ColorPalette2,
    ColorPaletteDelimiter,
    ColorPaletteInnerFrame,
    ColorPaletteGradient0,
    ColorPaletteGradient1,
    ColorPaletteGradient2,
    ColorBasketDark,
    ColorBasketLight,
    ColorBasketSelected,
    ColorBasketNormal,
    ColorButton1,
    ColorButton2,
    ColorButton3,
    ColorButton4,
    ColorButton5,
    ComponentDark,
    ComponentLight,
    ViewportTilteScheme,
    ZipViewUiBase,
    ZipViewUiHighlight,
    ZipViewUiText,
    OverlayEdge,
    OverlayTransparent,
    SwatchesLine,
    HintText,
    HintBackground,
    SepartingLines,
    TabLineHighlight,
    TabLineShadow,
    TabShadow,
    TabBorder,
    WindowTitle,
    WindowBorder,
    RulersBackground,
    RulersMarks,
    RulersMouseMark,
    NavigatorTicks,
    RollupHeaderColor,
    IndicatorArrowBase,
    IndicatorArrowShadow,
    IndicatorArrowHidhlight,
    IndicatorArrowDisabled,
    SliderFrame,
    SliderArrow,
    TopBarBackground,
    ProgressBarBackground,
    ProgressBarItem,
    ShowCaseCheckedItem,
    WindowBase,
    WindowAlternateBase,
    ViewportBackground,
    DualSliderMiddleArea,
    ViewportSplitterLine,
    ViewportSplitterLineDisabled,
    ActiveTabHeaderColor,
    TabSelectedTextColor,
    ButtonNormalColor,
    ButtonHoveredColor,
    ButtonClickedColor,
    ButtonCheckedColor,
    ButtonDisabledColor,
    TooLButtonBorder,
    RollupHeaderTextColor,
    RollupTableInnerBorderColor,
    DockingUnderTabTitleLineColor,
    DockingWindowBorderColor,
    DockingFilterFooterSeparatorColor,
    SpinBoxBackgroundColor,
    ScrollAreaDelimeter,
    ShadowEffectColor,
    ComboBoxFrameColor,
    NavigatorImageFrameColor,
    SliderHandleColor,
    SliderLeftColor,
    SpinBoxFrameColor,
    RGBSliderHandleColor,
    BrushPresetHoveredColor,
    NewDockPresetClickedColor,
    NewDockPresetHoveredColor,
    NewDockPresetCheskedColor,
    HistoryDefaultColor,
    FileInfoDefaultColor,
    FileInfoAlternativeColor,
    BrushPresetUncheckedColor,
    SliderHandleFrameColor,
    ImageWindowCentralWidgetColor,
    MenuAndComboboxSplittersColor,
    FloatingDockFrameColor,
    DoubleSliderHandsArea,
    SliderDisableHandleFrameColor,
    SliderDisableHandleColor,
    PicturePresetComboBackSelectColor,
    PicturePresetComboBackHoverColor,
    PicturePresetComboFrameNormalColor,
    PicturePresetComboFrameSelectColor,
    NotificationsNewsItemBackgroundColor,
    ProductModeHoveredColor,
    ProductModeSelectedColor,
    ProductModeActiveColor,
    OnKeyBoardFocusColor,
};

// Number of ids, None included.
constexpr int ColorIdCount = OnKeyBoardFocusColor + 1;
static_assert(ColorIdCount == 116, "the palette documents name 116 colour ids");

// The document name of an id; empty outside the enumeration.
QString colorIdName(int id);
// The id of a document name (exact, case-sensitive); None for a name that
// is no id.
ColorId colorIdFromName(const QString& name);

// The extended colour of the application's current style, or def when the
// current style is no skinned style or lacks the colour.
QColor getColor(ColorId id, QColor def);

} // namespace Skin

// Ordered map from colour id to a 32-bit ARGB value.
class ExtendedPalette {
public:
    ExtendedPalette() = default;

    // Stores color.rgba() under id, replacing an existing entry.
    void setColor(Skin::ColorId id, const QColor& color);
    // The stored colour with its alpha, or def when id has none.
    QColor getColor(Skin::ColorId id, const QColor& def) const;

    bool contains(Skin::ColorId id) const { return m_colors.contains(id); }
    int size() const { return m_colors.size(); }
    bool isEmpty() const { return m_colors.isEmpty(); }
    const QMap<Skin::ColorId, QRgb>& colors() const { return m_colors; }

    bool operator==(const ExtendedPalette& other) const { return m_colors == other.m_colors; }
    bool operator!=(const ExtendedPalette& other) const { return !(*this == other); }

private:
    QMap<Skin::ColorId, QRgb> m_colors;
};

// Reads one palette document from a device that the caller opened and owns.
// The device is read once.
class XmlPaletteReader {
public:
    explicit XmlPaletteReader(QIODevice* device);

    // base with the document's role colours applied. Throws
    // std::runtime_error("Type of document is not a palette") when the
    // document type names anything but "palette"; malformed XML returns base
    // unchanged.
    QPalette readStdPalette(const QPalette& base);
    // The same for a document of extended colours.
    ExtendedPalette readExtPalette(const ExtendedPalette& base);

    // Read the current "color" element into the palette.
    void readColor(QPalette& palette);
    void readColor(ExtendedPalette& palette);

private:
    template <class Palette>
    Palette readDocument(const Palette& base);

    QXmlStreamReader m_reader;
};

} // namespace Style
} // namespace Selvo
