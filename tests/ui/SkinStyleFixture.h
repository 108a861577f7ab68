#pragma once

// Installs a SelvoStyle as the application style at a chosen UI scale, past
// the screen's cap (the offscreen screen allows only 1.0), with an empty
// picture cache so that skin pictures are rendered at that scale.

#include "BaseStyle.h"
#include "UiTestSupport.h"

#include <QCommonStyle>
#include <QPixmapCache>

#include <gtest/gtest.h>

#include <ostream>

// Readable rectangles and sizes in failure messages.
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << " " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << "QSize(" << s.width() << "x" << s.height() << ")";
}

namespace UiTest {

// The UI scales every metric and geometry table runs at.
inline const double kTableScales[] = {1.0, 1.5, 2.0};

// Index of a scale in kTableScales, for the per-scale columns of a table.
inline int scaleColumn(double scale)
{
    return scale == 1.0 ? 0 : scale == 1.5 ? 1 : 2;
}

class InstalledSkin {
public:
    explicit InstalledSkin(double scale, Selvo::Style::SelvoStyle* style = nullptr)
    {
        app();
        m_style = style ? style : new Selvo::Style::SelvoStyle;
        m_style->setStyleScale(scale);
        QPixmapCache::clear();
        QApplication::setStyle(m_style);
    }
    ~InstalledSkin()
    {
        QApplication::setStyle(new QCommonStyle);
        QPixmapCache::clear();
    }
    InstalledSkin(const InstalledSkin&) = delete;
    InstalledSkin& operator=(const InstalledSkin&) = delete;

    Selvo::Style::SelvoStyle* style() const { return m_style; }
    Selvo::Style::SelvoStyle* operator->() const { return m_style; }

private:
    Selvo::Style::SelvoStyle* m_style;
};

} // namespace UiTest
