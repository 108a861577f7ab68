/*
 * Helpers for the UI tests. app() makes one RecordingApplication per process, which counts style
 * changes and notes the scales passed to setStyleScale(). TemporarySettings points the settings
 * folders below its own folder while it lives, and WarningCollector diverts Qt warnings into a
 * list shared at file scope. PainterState snapshots a painter, and stateDifference() names the
 * fields in which two snapshots differ. RecordingDevice's engine appends a Drawn item, carrying
 * the painter's full state, for each primitive it is handed, and its accessors filter those items
 * by kind.
 */
#include "UiTestSupport.h"

#include "AppVars.h"

#include <QDir>
#include <QFileInfo>
#include <QPaintEngine>
#include <QSettings>
#include <QTextItem>

#include <cctype>
#include <climits>

namespace UiTest {

RecordingApplication::RecordingApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Counts each emission of styleChanged, so a test can check how often the style was replaced.
    connect(this, &RecordingApplication::styleChanged, this, [this] { ++styleChanges; });
}

// Only notes the scale, in call order; nothing is applied.
void RecordingApplication::setStyleScale(double scale)
{
    scales.append(scale);
}

RecordingApplication* app()
{
    // Static because QApplication keeps references to argc and argv, which must stay valid for its
    // whole lifetime.
    static int argc = 1;
    static char name[] = "test_ui_style";
    static char* argv[] = {name, nullptr};
    // Kept for the whole process: Qt's own teardown at exit does the rest.
    static RecordingApplication* instance = new RecordingApplication(argc, argv);
    return instance;
}

TemporarySettings::TemporarySettings()
{
    // Both folders lie below m_dir and hold only while this object lives; the destructor calls
    // setSettingsFolders() with no arguments.
    Selvo::Locations::setSettingsFolders(m_dir.path() + QStringLiteral("/user"),
                                         m_dir.path() + QStringLiteral("/system"));
}

TemporarySettings::~TemporarySettings()
{
    Selvo::Locations::setSettingsFolders();
}

void TemporarySettings::setUserValue(const QString& key, const QVariant& value)
{
    // User scope with the application's own company and application names. sync() writes the value
    // out at once, so a separate QSettings opened afterwards reads it.
    QSettings settings(QSettings::UserScope, Selvo::AppVars::companyName(),
                       Selvo::AppVars::applicationName());
    settings.setValue(key, value);
    settings.sync();
}

namespace {
// One list and one saved handler for the whole process, shared by every WarningCollector.
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

// Only warnings are kept; other message types go on to the handler that was installed before, if
// there was one.
void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings.append(text);
    else if (g_previous)
        g_previous(type, context, text);
}
} // namespace

WarningCollector::WarningCollector()
{
    // Clearing first means warnings() returns only the warnings since this collector was made.
    g_warnings.clear();
    g_previous = qInstallMessageHandler(collect);
}

WarningCollector::~WarningCollector()
{
    // Puts back the handler that was in place when the collector was made.
    qInstallMessageHandler(g_previous);
}

QStringList WarningCollector::warnings() const
{
    return g_warnings;
}

// Prefixes the index and replaces each character that is not a letter or digit: caseName(3, "a-b
// c") gives "3_a_b_c". The cast to unsigned char keeps isalnum() defined for bytes above 127.
std::string caseName(size_t index, const std::string& text)
{
    std::string name = std::to_string(index) + "_";
    for (char c : text)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

QColor centreColor(const QImage& image)
{
    // A null image gives an invalid QColor rather than reading a pixel.
    if (image.isNull())
        return QColor();
    // Integer halves: for a 5x4 image this is the pixel at (2, 2).
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QColor centreColor(const QPixmap& pixmap)
{
    return centreColor(pixmap.toImage());
}

QString writePng(const QString& path, const QColor& color, const QSize& size)
{
    // Creates any missing parent folders. The path is returned whether or not the save succeeds.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    image.save(path, "PNG");
    return path;
}

PainterState PainterState::of(const QPainter& painter)
{
    PainterState state;
    state.pen = painter.pen();
    state.brush = painter.brush();
    state.clipping = painter.hasClipping();
    // The clip region is read only while clipping is on, so without clipping it stays empty and
    // cannot differ.
    if (state.clipping)
        state.clip = painter.clipRegion();
    // The combined transform includes the window and viewport mapping as well as the world
    // transform.
    state.transform = painter.combinedTransform();
    state.font = painter.font();
    state.opacity = painter.opacity();
    state.hints = painter.renderHints();
    state.brushOrigin = painter.brushOrigin();
    state.backgroundMode = painter.backgroundMode();
    state.composition = painter.compositionMode();
    return state;
}

bool PainterState::operator==(const PainterState& other) const
{
    return stateDifference(*this, other).empty();
}

// Names the differing fields, separated by commas, in a fixed order: if the pen and the font
// differ, the result is "pen, font". Clip regions are compared only when the first state clips,
// together with a change of the clipping flag itself.
std::string stateDifference(const PainterState& a, const PainterState& b)
{
    std::string out;
    const auto note = [&out](bool differs, const char* name) {
        if (!differs)
            return;
        if (!out.empty())
            out += ", ";
        out += name;
    };
    note(a.pen != b.pen, "pen");
    note(a.brush != b.brush, "brush");
    note(a.clipping != b.clipping || (a.clipping && a.clip != b.clip), "clip");
    note(a.transform != b.transform, "transform");
    note(a.font != b.font, "font");
    note(a.opacity != b.opacity, "opacity");
    note(a.hints != b.hints, "render hints");
    note(a.brushOrigin != b.brushOrigin, "brush origin");
    note(a.backgroundMode != b.backgroundMode, "background mode");
    note(a.composition != b.composition, "composition mode");
    return out;
}

// Declares every feature, so that the painter hands each primitive over
// as it was asked for, in logical coordinates, and never emulates it.
class RecordingDevice::Engine : public QPaintEngine {
public:
    explicit Engine(RecordingDevice* owner) : QPaintEngine(AllFeatures), m_owner(owner) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // No state is tracked here; add() reads it from the active painter at each primitive.
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return User; }

    void drawLines(const QLine* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(Drawn::Line).line = QLineF(lines[i]);
    }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(Drawn::Line).line = lines[i];
    }
    void drawRects(const QRect* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(Drawn::Rect).rect = QRectF(rects[i]);
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(Drawn::Rect).rect = rects[i];
    }
    void drawEllipse(const QRectF& rect) override { add(Drawn::Ellipse).rect = rect; }
    void drawEllipse(const QRect& rect) override { add(Drawn::Ellipse).rect = QRectF(rect); }
    void drawPath(const QPainterPath& path) override { add(Drawn::Path).path = path; }
    void drawPoints(const QPointF* points, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(Drawn::Point).point = points[i];
    }
    void drawPoints(const QPoint* points, int count) override
    {
        for (int i = 0; i < count; ++i)
            add(Drawn::Point).point = QPointF(points[i]);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i)
            polygon << points[i];
        add(Drawn::Polygon).polygon = polygon;
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode) override
    {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i)
            polygon << QPointF(points[i]);
        add(Drawn::Polygon).polygon = polygon;
    }
    void drawTextItem(const QPointF& position, const QTextItem& item) override
    {
        Drawn& drawn = add(Drawn::Text);
        drawn.point = position;
        drawn.text = item.text();
    }
    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override
    {
        Drawn& drawn = add(Drawn::Picture);
        drawn.rect = target;
        drawn.image = pixmap.toImage();
        // The cache key lets a test tell whether the same pixmap was drawn again.
        drawn.pixmapKey = pixmap.cacheKey();
        drawn.source = source;
    }
    void drawTiledPixmap(const QRectF& target, const QPixmap& pixmap, const QPointF& offset) override
    {
        Drawn& drawn = add(Drawn::Picture);
        drawn.rect = target;
        drawn.image = pixmap.toImage();
        drawn.pixmapKey = pixmap.cacheKey();
        // For a tiled pixmap, source holds the tiling offset with the size of the target.
        drawn.source = QRectF(offset, target.size());
    }
    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags) override
    {
        Drawn& drawn = add(Drawn::Picture);
        drawn.rect = target;
        drawn.image = image;
        drawn.source = source;
    }

private:
    // Returns a reference to the new last item so that the caller can fill it in at once; the next
    // push_back may move the vector and invalidate it.
    Drawn& add(Drawn::Kind kind)
    {
        Drawn drawn;
        drawn.kind = kind;
        // Without an active painter the item keeps a default-constructed state.
        if (const QPainter* active = painter())
            drawn.state = PainterState::of(*active);
        m_owner->items.push_back(drawn);
        return m_owner->items.back();
    }

    RecordingDevice* m_owner;
};

RecordingDevice::RecordingDevice(const QSize& size) : m_size(size), m_engine(std::make_unique<Engine>(this)) {}

RecordingDevice::~RecordingDevice() = default;

QPaintEngine* RecordingDevice::paintEngine() const
{
    return m_engine.get();
}

int RecordingDevice::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth: return m_size.width();
    case PdmHeight: return m_size.height();
    case PdmWidthMM: return m_size.width() * 254 / 960;
    case PdmHeightMM: return m_size.height() * 254 / 960;
    // Reports the largest int as the colour count, the same as in PaintRecorder.
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return 96;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
}

namespace {

// One field of every item of a kind, in the order drawn.
template <class T, class Field>
std::vector<T> collect(const std::vector<Drawn>& items, Drawn::Kind kind, Field field)
{
    std::vector<T> out;
    for (const Drawn& drawn : items) {
        if (drawn.kind == kind)
            out.push_back(field(drawn));
    }
    return out;
}

} // namespace

std::vector<Drawn> RecordingDevice::ofKind(Drawn::Kind kind) const
{
    return collect<Drawn>(items, kind, [](const Drawn& d) { return d; });
}

std::vector<QLine> RecordingDevice::lines() const
{
    // toLine() rounds each end to the nearest integer point.
    return collect<QLine>(items, Drawn::Line, [](const Drawn& d) { return d.line.toLine(); });
}

std::vector<QRect> RecordingDevice::rects() const
{
    // toRect() rounds the corners to whole pixels.
    return collect<QRect>(items, Drawn::Rect, [](const Drawn& d) { return d.rect.toRect(); });
}

std::vector<QString> RecordingDevice::texts() const
{
    return collect<QString>(items, Drawn::Text, [](const Drawn& d) { return d.text; });
}

} // namespace UiTest
