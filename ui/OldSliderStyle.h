#pragma once

// The library's older style, kept selectable by name ("SelvoOldStyle"): the
// platform's own style with sliders drawn from pictures. Horizontal sliders
// get their groove and handle from the pictures below ":/OldStyle/skin/",
// and every slider's metrics and natural size follow the pictures' sizes;
// everything else is drawn and measured by the platform's style. The
// pictures are drawn unscaled: the style has no UI scale of its own.

#include <QPixmap>
#include <QProxyStyle>
#include <QString>

namespace Selvo {
namespace Style {

// Deliberately without a meta-object of its own: it presents itself as the
// QProxyStyle it is.
class SelvoOldStyle : public QProxyStyle {
public:
    SelvoOldStyle();
    ~SelvoOldStyle() override;

    // Horizontal sliders from the pictures (groove, tick marks through the
    // platform's style, handle); other controls by the platform's style.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    // The platform's geometry, unchanged.
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& pos, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    // Slider metrics from the pictures' sizes.
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    // A slider is as thick as its handle plus its tick marks.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    // A left click on the track moves the handle straight there.
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

    // The picture prefix() + name, loaded unscaled and cached under the bare
    // name (so a picture once cached stays, whatever the folder later
    // becomes). False when it cannot be loaded.
    virtual bool getPixmap(const char* name, QPixmap& pixmap) const;
    // The resource folder: the "ResourcePath" property as a string.
    virtual QString prefix() const;

private:
    // Size of prefix() + name, loaded afresh; (0, 0) when missing.
    QSize pictureSize(const char* name) const;
};

} // namespace Style
} // namespace Selvo
