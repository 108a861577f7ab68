#pragma once

// A paint device that keeps what is drawn on it, in order and in device
// coordinates: text with its position and pen colour, pictures with their
// target rectangles, filled rectangles with their brushes, lines and paths.

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <vector>

namespace UiTest {

struct PaintRecord {
    enum Kind { Text, Picture, Rect, Line, Path };
    Kind kind = Text;
    QString text;    // Text
    QPointF at;      // Text: the base line's start
    QRectF rect;     // Picture: target; Rect: the rectangle; Path: bounds
    QImage image;    // Picture: the picture drawn (whole source)
    QLineF line;     // Line
    QPen pen;        // pen in force
    QBrush brush;    // brush in force
    double opacity = 1.0;
};

class PaintRecorder : public QPaintDevice {
public:
    explicit PaintRecorder(const QSize& size = QSize(400, 300));
    ~PaintRecorder() override;

    std::vector<PaintRecord> records;
    // The records of one kind, in drawing order.
    std::vector<PaintRecord> of(PaintRecord::Kind kind) const;

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    QSize m_size;
    std::unique_ptr<Engine> m_engine;
};

} // namespace UiTest
