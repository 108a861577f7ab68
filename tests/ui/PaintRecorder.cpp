/*
 * A paint device that records each primitive drawn on it as a PaintRecord in its public records
 * vector, in drawing order. Its private Engine follows the painter's pen, brush, transform and
 * opacity through updateState() and maps every primitive through that transform, so records hold
 * device coordinates and the state in force. The recorder owns the engine, and the engine appends
 * to the recorder that made it. metric() reports the constructor's size at a fixed 96 dpi.
 */
#include "PaintRecorder.h"

#include <QPaintEngine>
#include <QPixmap>
#include <QTextItem>

namespace UiTest {

class PaintRecorder::Engine : public QPaintEngine {
public:
    // Declaring every feature makes the painter pass primitives untransformed and the transform
    // through updateState(), which is why each draw call maps its geometry itself.
    explicit Engine(PaintRecorder* owner) : QPaintEngine(AllFeatures), m_owner(owner) {}

    bool begin(QPaintDevice*) override
    {
        // Each painting starts from defaults, so state left by an earlier painter on the same
        // recorder does not reach the new painter's first primitives.
        m_transform = QTransform();
        m_pen = QPen();
        m_brush = QBrush();
        m_opacity = 1.0;
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return User; }

    // Only the parts flagged dirty are copied; the others keep their last values.
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
        if (state.state() & DirtyOpacity)
            m_opacity = state.opacity();
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        PaintRecord r = base(PaintRecord::Text);
        r.text = item.text();
        // For example, after translate(10, 5), text at (2, 3) is recorded at (12, 8).
        r.at = m_transform.map(p);
        m_owner->records.push_back(r);
    }

    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override
    {
        PaintRecord r = base(PaintRecord::Picture);
        // mapRect() gives the axis-aligned bounds of the mapped target, so under a rotation this
        // is the enclosing rectangle.
        r.rect = m_transform.mapRect(target);
        // Keeps only the source part, with its edges rounded to whole pixels by toRect().
        r.image = pixmap.toImage().copy(source.toRect());
        m_owner->records.push_back(r);
    }

    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override
    {
        PaintRecord r = base(PaintRecord::Picture);
        r.rect = m_transform.mapRect(target);
        r.image = image.copy(source.toRect());
        m_owner->records.push_back(r);
    }

    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            PaintRecord r = base(PaintRecord::Rect);
            r.rect = m_transform.mapRect(rects[i]);
            m_owner->records.push_back(r);
        }
    }
    void drawRects(const QRect* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            PaintRecord r = base(PaintRecord::Rect);
            r.rect = m_transform.mapRect(QRectF(rects[i]));
            m_owner->records.push_back(r);
        }
    }

    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            PaintRecord r = base(PaintRecord::Line);
            r.line = m_transform.map(lines[i]);
            m_owner->records.push_back(r);
        }
    }
    void drawLines(const QLine* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            PaintRecord r = base(PaintRecord::Line);
            r.line = m_transform.map(QLineF(lines[i]));
            m_owner->records.push_back(r);
        }
    }

    void drawPath(const QPainterPath& path) override
    {
        PaintRecord r = base(PaintRecord::Path);
        // Only the bounds of the mapped path are kept, not its shape.
        r.rect = m_transform.map(path).boundingRect();
        m_owner->records.push_back(r);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i)
            polygon << points[i];
        PaintRecord r = base(PaintRecord::Path);
        r.rect = m_transform.map(polygon).boundingRect();
        m_owner->records.push_back(r);
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
    {
        // The integer points are converted and handed to the floating-point overload, so polygons
        // are recorded in one place.
        std::vector<QPointF> converted(points, points + count);
        drawPolygon(converted.data(), count, mode);
    }

private:
    // The transform is not stored, because each caller has already mapped its geometry with it.
    PaintRecord base(PaintRecord::Kind kind) const
    {
        PaintRecord r;
        r.kind = kind;
        r.pen = m_pen;
        r.brush = m_brush;
        r.opacity = m_opacity;
        return r;
    }

    PaintRecorder* m_owner;
    QTransform m_transform;
    QPen m_pen;
    QBrush m_brush;
    double m_opacity = 1.0;
};

PaintRecorder::PaintRecorder(const QSize& size) : m_size(size), m_engine(std::make_unique<Engine>(this)) {}

PaintRecorder::~PaintRecorder() = default;

// A copy of each matching record, in drawing order; empty when none match.
std::vector<PaintRecord> PaintRecorder::of(PaintRecord::Kind kind) const
{
    std::vector<PaintRecord> found;
    for (const PaintRecord& r : records) {
        if (r.kind == kind)
            found.push_back(r);
    }
    return found;
}

QPaintEngine* PaintRecorder::paintEngine() const
{
    return m_engine.get();
}

int PaintRecorder::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth: return m_size.width();
    case PdmHeight: return m_size.height();
    // Millimetres at 96 dpi (25.4 mm per inch), truncated: a width of 400 pixels gives 101600 /
    // 960, so 105.
    case PdmWidthMM: return m_size.width() * 254 / 960;
    case PdmHeightMM: return m_size.height() * 254 / 960;
    case PdmDepth: return 32;
    case PdmNumColors: return 0x7fffffff;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 96;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
    }
    // Any other metric reports 0.
    return 0;
}

} // namespace UiTest
