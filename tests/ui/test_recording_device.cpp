// The recording paint device of the UI tests keeps what is drawn, where,
// and with which painter state.

#include "UiTestSupport.h"

#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Each of the seven draw calls becomes one recorded item, stored in call order, so index 0 is the
// line and index 6 is the point; the pen, brush and transform in force at each call travel with
// its item.
TEST(UiRecordingDevice, KeepsShapesWithTheirPlacesAndState)
{
    UiTest::app();
    UiTest::RecordingDevice device;
    QPainter painter(&device);
    painter.setPen(QPen(Qt::red, 2));
    painter.drawLine(1, 2, 3, 4);
    painter.fillRect(QRect(5, 6, 7, 8), Qt::blue);
    painter.translate(10, 20);
    painter.setBrush(Qt::green);
    painter.drawRect(QRect(0, 0, 4, 4));
    painter.drawEllipse(QRect(1, 1, 2, 2));
    painter.drawPolygon(QPolygon({QPoint(0, 0), QPoint(3, 0), QPoint(0, 3)}));
    QPainterPath path;
    path.addRect(0, 0, 1, 1);
    painter.drawPath(path);
    painter.drawPoint(7, 7);
    painter.end();

    // Seven calls give seven items: line, fillRect, rect, ellipse, polygon, path and point.
    ASSERT_EQ(device.items.size(), 7u);
    // lines() keeps only the line items, so it holds just the first call.
    EXPECT_EQ(device.lines(), std::vector<QLine>{QLine(1, 2, 3, 4)});
    EXPECT_EQ(device.items[0].penColor(), QColor(Qt::red));
    EXPECT_EQ(device.items[0].state.pen.width(), 2);
    // fillRect: the brush is the fill, no pen.
    EXPECT_EQ(device.items[1].kind, UiTest::Drawn::Rect);
    EXPECT_EQ(device.items[1].rect, QRectF(5, 6, 7, 8));
    // The colour comes from the fillRect argument, not from the painter's brush, which is still
    // unset at this point.
    EXPECT_EQ(device.items[1].brushColor(), QColor(Qt::blue));
    EXPECT_FALSE(device.items[1].penColor().isValid());
    // After the translation: logical places, and the device place.
    EXPECT_EQ(device.items[2].rect, QRectF(0, 0, 4, 4));
    // deviceRect() maps the logical rect through the recorded translation: (0,0,4,4) moved by
    // (10,20) gives (10,20,4,4).
    EXPECT_EQ(device.items[2].deviceRect(), QRectF(10, 20, 4, 4));
    EXPECT_EQ(device.items[3].kind, UiTest::Drawn::Ellipse);
    EXPECT_EQ(device.items[4].kind, UiTest::Drawn::Polygon);
    EXPECT_EQ(device.items[4].polygon.size(), 3);
    EXPECT_EQ(device.items[5].kind, UiTest::Drawn::Path);
    // The point is kept in logical coordinates even though the translation still applies.
    EXPECT_EQ(device.items[6].point, QPointF(7, 7));
}

// Text is kept as its string, and pixmaps and images are both recorded as the Picture kind.
TEST(UiRecordingDevice, KeepsTextAndPictures)
{
    UiTest::app();
    UiTest::RecordingDevice device;
    QPixmap pixmap(6, 4);
    pixmap.fill(Qt::magenta);
    QImage image(3, 3, QImage::Format_ARGB32);
    image.fill(Qt::yellow);
    QPainter painter(&device);
    painter.drawText(QRect(0, 0, 200, 40), Qt::AlignLeft, QStringLiteral("Impasto"));
    painter.drawPixmap(QPoint(11, 12), pixmap);
    painter.drawImage(QPoint(30, 31), image);
    painter.end();

    EXPECT_EQ(device.texts(), std::vector<QString>{QStringLiteral("Impasto")});
    // ofKind keeps call order, so the pixmap comes before the image.
    const auto pictures = device.ofKind(UiTest::Drawn::Picture);
    ASSERT_EQ(pictures.size(), 2u);
    // The rect is the draw position plus the source size: (11,12) with a 6x4 pixmap gives
    // (11,12,6,4).
    EXPECT_EQ(pictures[0].rect, QRectF(11, 12, 6, 4));
    // A pixmap is identified by its cache key, while the image is compared pixel for pixel.
    EXPECT_EQ(pictures[0].pixmapKey, pixmap.cacheKey());
    EXPECT_EQ(pictures[1].rect, QRectF(30, 31, 3, 3));
    EXPECT_EQ(pictures[1].image, image);
}

TEST(UiRecordingDevice, StateComparisonNamesWhatDiffers)
{
    UiTest::app();
    UiTest::RecordingDevice device;
    QPainter painter(&device);
    // Snapshot taken before any change, to compare against later.
    const UiTest::PainterState before = UiTest::PainterState::of(painter);
    painter.setClipRect(QRect(0, 0, 5, 5));
    painter.setBrush(Qt::red);
    // The clip is set before the brush, yet the names read "brush, clip", so the list follows a
    // fixed field order rather than the order of the changes.
    EXPECT_EQ(UiTest::stateDifference(before, UiTest::PainterState::of(painter)), "brush, clip");
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    // Once clipping is off and the brush is NoBrush again, the state compares equal to the first
    // snapshot, so a disabled clip counts as no clip.
    EXPECT_EQ(before, UiTest::PainterState::of(painter));
}

} // namespace
