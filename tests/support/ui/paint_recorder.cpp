/*
 * Renders a widget into a paint device that keeps no pixels but notes which colour each text or
 * symbol is drawn in and what lies behind it. QPainter passes its state and drawing calls to
 * RecordingEngine, which keeps filled areas in paint order. When a text or symbol arrives, ink()
 * works out the background at its middle from the fills recorded so far. The result therefore
 * depends on backgrounds being painted before what stands on them, as widgets do.
 */
#include "support/ui/paint_recorder.hpp"

#include <algorithm>
#include <climits>
#include <map>

#include <QGradient>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>
#include <QWidget>

#include "widgets/ui_colors.hpp"

namespace quillmark::test {

namespace {

// An area in device coordinates, already transformed, with the painter's opacity worked into the
// colour where fill() recorded it.
struct Fill {
    QPainterPath area;
    QColor color;
};

// Reduces a brush to one colour. An invalid colour means there is none to speak of, as with no
// brush or a texture, and callers then record nothing.
QColor colorOf(const QBrush& brush)
{
    if (brush.style() == Qt::SolidPattern) {
        return brush.color();
    }
    if (const auto* gradient = brush.gradient(); gradient != nullptr && !gradient->stops().isEmpty()) {
        // A bevel's gradient reads as its middle.
        double red = 0, green = 0, blue = 0, alpha = 0;
        const auto stops = gradient->stops();
        for (const auto& stop : stops) {
            red += stop.second.redF();
            green += stop.second.greenF();
            blue += stop.second.blueF();
            alpha += stop.second.alphaF();
        }
        // A plain average that ignores the stops' positions: black to white gives 0.5 in each
        // channel.
        const auto count = static_cast<double>(stops.size());
        return QColor::fromRgbF(red / count, green / count, blue / count, alpha / count);
    }
    return {};
}

// The one colour of a tinted symbol; none for a picture of several colours.
QColor symbolColor(const QImage& source)
{
    const auto image = source.convertToFormat(QImage::Format_ARGB32);
    std::map<QRgb, int> counts;
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Nearly transparent and half-covered edge pixels are left out, as smoothing blends
            // their alpha and they say little about the symbol's colour.
            if (qAlpha(line[x]) >= 250) {
                ++opaque;
                // Alpha is forced to full so that one colour at alpha 250 and at 255 counts as the
                // same.
                ++counts[line[x] | 0xff000000u];
            }
        }
    }
    // Too few solid pixels to judge by; this also keeps an empty map from reaching the search
    // below.
    if (opaque < 6) {
        return {};
    }
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (it->second > best->second) {
            best = it;
        }
    }
    // The commonest colour needs at least 60% of the solid pixels: of 100, 60 is enough (600 >=
    // 600) and 59 is not.
    return best->second * 10 >= opaque * 6 ? QColor::fromRgb(best->first) : QColor();
}

// The colour most of a picture's opaque pixels have.
QColor dominantColor(const QImage& source)
{
    const auto image = source.convertToFormat(QImage::Format_ARGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) >= 250) {
                ++counts[line[x]];
            }
        }
    }
    const auto best = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    // A picture without opaque pixels leaves the map empty and gives an invalid colour.
    return best == counts.end() ? QColor() : QColor::fromRgb(best->first);
}

class RecordingEngine final : public QPaintEngine {
public:
    // Claiming every feature makes QPainter hand over gradients, transforms and opacity as they
    // are, without emulating them first.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Only the parts marked dirty are read; the rest keep their earlier values, so the members
    // hold the state in force for the next drawing call.
    void updateState(const QPaintEngineState& state) override
    {
        const auto dirty = state.state();
        if (dirty & DirtyPen) {
            m_pen = state.pen();
        }
        if (dirty & DirtyBrush) {
            m_brush = state.brush();
        }
        if (dirty & DirtyTransform) {
            m_transform = state.transform();
        }
        if (dirty & DirtyOpacity) {
            m_opacity = state.opacity();
        }
    }

    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(rects[i]);
            fill(path);
        }
    }
    void drawRects(const QRect* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            QPainterPath path;
            path.addRect(QRectF(rects[i]));
            fill(path);
        }
    }
    // Only the brush matters here: outlines drawn with the pen are not recorded as backgrounds.
    void drawPath(const QPainterPath& path) override { fill(path); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        // An open line encloses no area, so it cannot be a background.
        if (mode == PolylineMode) {
            return;
        }
        QPolygonF polygon;
        for (int i = 0; i < count; ++i) {
            polygon << points[i];
        }
        QPainterPath path;
        path.addPolygon(polygon);
        fill(path);
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
    {
        QList<QPointF> converted;
        for (int i = 0; i < count; ++i) {
            converted.append(QPointF(points[i]));
        }
        drawPolygon(converted.constData(), count, mode);
    }
    void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) override
    {
        // Cuts out the part of the pixmap being drawn, so that neighbours in a shared picture do
        // not affect the colour.
        symbol(rect, pixmap.toImage().copy(source.toRect()));
    }
    void drawImage(const QRectF& rect, const QImage& image, const QRectF& source, Qt::ImageConversionFlags) override
    {
        symbol(rect, image.copy(source.toRect()));
    }
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawTextItem(const QPointF& origin, const QTextItem& item) override
    {
        const auto text = item.text().trimmed();
        if (text.isEmpty() || m_pen.style() == Qt::NoPen) {
            return;
        }
        // The origin is on the baseline, so the point moves up by about a third of the ascent into
        // the letters. With origin (10, 30), width 40 and ascent 10 it is (30, 26.5).
        const QPointF middle(origin.x() + item.width() / 2, origin.y() - item.ascent() * 0.35);
        ink(DrawnInk::Kind::text, text, m_pen.color(), m_transform.map(middle));
    }

    std::vector<DrawnInk> inks;

private:
    void fill(const QPainterPath& path)
    {
        auto color = colorOf(m_brush);
        if (!color.isValid() || color.alpha() == 0) {
            return;
        }
        // The opacity scales the brush's own alpha: 0.5 at opacity 0.5 becomes 0.25.
        color.setAlphaF(color.alphaF() * m_opacity);
        m_fills.push_back({m_transform.map(path), color});
    }

    void symbol(const QRectF& rect, const QImage& image)
    {
        // Styles draw bevels (buttons, header sections) as cached images:
        // anything larger than a symbol is a background.
        if (rect.width() > 40 || rect.height() > 40) {
            // The size test uses the drawn rectangle, not the image's pixels, and one side over 40
            // is enough. The commonest colour stands for the whole bevel.
            const auto color = dominantColor(image);
            if (color.isValid()) {
                QPainterPath area;
                area.addRect(rect);
                m_fills.push_back({m_transform.map(area), color});
            }
            return;
        }
        // A picture of many colours gives no valid colour and is left out.
        const auto color = symbolColor(image);
        if (color.isValid()) {
            ink(DrawnInk::Kind::symbol, QStringLiteral("symbol"), color, m_transform.map(rect.center()));
        }
    }

    // Expects the point in device coordinates, as the fills are stored that way; the callers map
    // it first.
    void ink(DrawnInk::Kind kind, const QString& text, QColor color, const QPointF& at)
    {
        QColor background;
        // Goes from the oldest fill to the newest, so later paint lies over earlier paint. The
        // first one covering the point is taken as opaque, and each later one is blended onto the
        // result.
        for (const auto& fill : m_fills) {
            if (fill.area.contains(at)) {
                background = background.isValid() ? UiColors::composited(fill.color, background) : fill.color;
                background.setAlpha(255);
            }
        }
        // With nothing painted below there is no background to compare with, so the ink is
        // dropped.
        if (!background.isValid()) {
            return;
        }
        color.setAlphaF(color.alphaF() * m_opacity);
        // The stored colour is the one seen after blending with the background, so a
        // half-transparent text is not reported at its full strength.
        inks.push_back({kind, text, UiColors::composited(color, background), background, at});
    }

    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
    qreal m_opacity = 1.0;
    std::vector<Fill> m_fills;
};

// Stands in for a screen of the widget's size. It owns the engine, so the recorded fills and inks
// live as long as the device.
class RecordingDevice final : public QPaintDevice {
public:
    explicit RecordingDevice(QSize size) : m_size(size) {}
    ~RecordingDevice() override = default;

    QPaintEngine* paintEngine() const override { return &m_engine; }
    RecordingEngine& engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Millimetres at 96 dots per inch: 960 pixels give 254 mm, which is ten inches.
            // Whole-number division drops the fraction, so 96 pixels give 25.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            // One device pixel per logical pixel keeps recorded positions in the widget's own
            // units.
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    // Mutable because paintEngine() is const yet has to return a pointer the painter can change.
    mutable RecordingEngine m_engine;
};

} // namespace

std::vector<DrawnInk> recordInks(QWidget& widget)
{
    RecordingDevice device(widget.size());
    // The window background is drawn first and gives the inks a fill to stand on; the children
    // then paint over it into the same engine.
    widget.render(&device, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // The device ends with this call, so the list is moved out of its engine rather than copied.
    return std::move(device.engine().inks);
}

} // namespace quillmark::test
