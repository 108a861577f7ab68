#pragma once

// Shared helpers of the UI library's tests.

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QRegion>
#include <QStringList>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTransform>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace UiTest {

// An application object like the filter application's: it takes the UI scale
// through a slot and announces style changes through a signal, and records
// both.
class RecordingApplication : public QApplication {
    Q_OBJECT
public:
    RecordingApplication(int& argc, char** argv);

    QList<double> scales;
    int styleChanges = 0;

public slots:
    void setStyleScale(double scale);

signals:
    void styleChanged();
};

// The process's application object, created on first use.
RecordingApplication* app();

// Base class that makes sure the application object exists before a
// fixture's own members (widgets) are built.
struct WithApplication {
    WithApplication() { app(); }
};

// Settings of the process kept in a temporary folder for the test's life.
class TemporarySettings {
public:
    TemporarySettings();
    ~TemporarySettings();
    QString path() const { return m_dir.path(); }
    // Writes a value into the product's user settings.
    void setUserValue(const QString& key, const QVariant& value);

private:
    QTemporaryDir m_dir;
};

// Collects Qt's warnings while it lives.
class WarningCollector {
public:
    WarningCollector();
    ~WarningCollector();
    QStringList warnings() const;
};

// The colour of the centre pixel.
QColor centreColor(const QPixmap& pixmap);
QColor centreColor(const QImage& image);

// A test name made of the text's letters and digits (other characters
// become '_'), prefixed with the case index so that names stay unique.
std::string caseName(size_t index, const std::string& text);

// Writes a one-colour PNG of that size; returns the path.
QString writePng(const QString& path, const QColor& color, const QSize& size);

// The painter's state as drawing code may change it.
struct PainterState {
    QPen pen;
    QBrush brush;
    bool clipping = false;
    QRegion clip;
    QTransform transform;
    QFont font;
    qreal opacity = 1.0;
    QPainter::RenderHints hints;
    QPointF brushOrigin;
    Qt::BGMode backgroundMode = Qt::TransparentMode;
    QPainter::CompositionMode composition = QPainter::CompositionMode_SourceOver;

    static PainterState of(const QPainter& painter);
    bool operator==(const PainterState& other) const;
    bool operator!=(const PainterState& other) const { return !(*this == other); }
};

// Describes the fields in which two states differ ("pen, clip"); empty when
// they agree.
std::string stateDifference(const PainterState& a, const PainterState& b);

// One thing drawn on a RecordingDevice, in the painter's logical
// coordinates, with the painter's state at that moment.
struct Drawn {
    enum Kind { Line, Rect, Ellipse, Polygon, Path, Point, Text, Picture };
    Kind kind = Line;
    QLineF line;         // Line
    QRectF rect;         // Rect, Ellipse; Picture: target; Text: none
    QPolygonF polygon;   // Polygon
    QPainterPath path;   // Path
    QPointF point;       // Point; Text: baseline start
    QString text;        // Text
    QImage image;        // Picture (pixmaps are kept as images too)
    qint64 pixmapKey = 0; // Picture drawn from a pixmap: its cache key
    QRectF source;       // Picture: part of the picture drawn
    PainterState state;

    // The rectangle in device coordinates (the painter's transform applied).
    QRectF deviceRect() const { return state.transform.mapRect(rect); }
    QLineF deviceLine() const { return state.transform.map(line); }
    QColor penColor() const { return state.pen.style() == Qt::NoPen ? QColor() : state.pen.color(); }
    QColor brushColor() const { return state.brush.style() == Qt::NoBrush ? QColor() : state.brush.color(); }
};

// A paint device that draws nothing but records every line, rectangle,
// ellipse, polygon, path, point, text and picture drawn on it, so tests
// assert what a drawing routine draws and where.
class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(const QSize& size = QSize(400, 300));
    ~RecordingDevice() override;

    std::vector<Drawn> items;

    QPaintEngine* paintEngine() const override;

    std::vector<Drawn> ofKind(Drawn::Kind kind) const;
    // Lines as drawn (integer end points, rounded), in order.
    std::vector<QLine> lines() const;
    // Rectangles as drawn, in order.
    std::vector<QRect> rects() const;
    std::vector<QString> texts() const;
    void clear() { items.clear(); }

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    class Engine;
    QSize m_size;
    std::unique_ptr<Engine> m_engine;
};

// Stores a number in a tab shape as it stands, past Qt's eight shapes if
// asked, the way a careless caller's option can carry one; the value is
// never read back as a Shape.
inline void storeShapeNumber(QTabBar::Shape& shape, unsigned number)
{
    std::underlying_type_t<QTabBar::Shape> raw = number;
    std::memcpy(&shape, &raw, sizeof raw);
}

} // namespace UiTest
