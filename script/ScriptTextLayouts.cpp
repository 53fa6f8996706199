#include "script/ScriptTextLayouts.h"

#include "platform/KxText.h"

#include <QCache>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTextLayout>
#include <QVector>

namespace {

// Enough for a full quote list page, a chart's axis labels and the quotes
// that changed in between; a short text's layout takes about a kilobyte.
constexpr int kMaxLayouts = 1024;
// Fonts of the kept layouts; a new one beyond these starts the cache afresh.
constexpr int kMaxFonts = 8;

// The flags a kept layout is drawn with; any other flag (wrapping,
// justifying, tabs, mnemonics, not printing) goes to QPainter.
constexpr int kPlainFlags = (Qt::AlignHorizontal_Mask & ~Qt::AlignJustify) | Qt::AlignVertical_Mask |
                            Qt::TextSingleLine | Qt::TextDontClip;

struct Key
{
    QByteArray gbk;
    int font;
    bool operator==(const Key& other) const { return font == other.font && gbk == other.gbk; }
};

inline uint qHash(const Key& key, uint seed = 0)
{
    return ::qHash(key.gbk, seed) ^ uint(key.font);
}

// One line laid out as QPainter's rectangle text lays it out.
struct LaidOut
{
    LaidOut(const QString& text, const QFont& font) : layout(text, font) {}
    QTextLayout layout;
    qreal width = 0;  // the line's natural width, which places the clip test
    qreal height = 0; // the line's height
};

// What a layout depends on besides its text.
struct FontSlot
{
    QFont font;
    int dpi;
    Qt::LayoutDirection direction;
};

class Cache
{
public:
    Cache() : m_layouts(kMaxLayouts) {}

    bool enabled = true;

    int fontIndex(const QFont& font, int dpi, Qt::LayoutDirection direction)
    {
        for (int i = 0; i < m_fonts.size(); ++i) {
            const FontSlot& slot = m_fonts[i];
            if (slot.dpi == dpi && slot.direction == direction && slot.font == font)
                return i;
        }
        if (m_fonts.size() == kMaxFonts)
            clear();
        m_fonts.append(FontSlot{font, dpi, direction});
        return m_fonts.size() - 1;
    }

    LaidOut* find(const QByteArray& gbk, int font) { return m_layouts.object(Key{gbk, font}); }

    LaidOut* insert(const QByteArray& gbk, int font, LaidOut* laidOut)
    {
        // The key outlives the script's string: a deep copy.
        const Key key{QByteArray(gbk.constData(), gbk.size()), font};
        m_layouts.insert(key, laidOut);
        return m_layouts.object(key);
    }

    void clear()
    {
        m_layouts.clear();
        m_fonts.clear();
    }

    int count() const { return m_layouts.count(); }

private:
    QCache<Key, LaidOut> m_layouts;
    QVector<FontSlot> m_fonts;
};

// Made on the first text drawn; programs without a GUI never make it.
Cache* s_cache = nullptr;

Cache& cache()
{
    if (!s_cache) {
        s_cache = new Cache;
        // Kept layouts hold font engines, which must go before the
        // application tears its fonts down.
        qAddPostRoutine([] { s_cache->clear(); });
    }
    // A font added or removed may change what a text is drawn with. The
    // application may be made again (tests do): watch the current one.
    static QPointer<QGuiApplication> watched;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app && watched != app) {
        watched = app;
        QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app, [] { s_cache->clear(); });
    }
    return *s_cache;
}

// Whether the text lays out as one left-to-right line of its characters as
// given: no line or paragraph break, no tab or other control character
// (QPainter replaces or breaks at those), no mark of a string with length
// variants, and nothing that could make the line right-to-left (whose
// trailing spaces QPainter places apart).
bool isPlainLine(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == 0x9c || u == 0x2028 || u == 0x2029 || u == 0xfffc ||
            (u >= 0xfdd0 && u <= 0xfdd1))
            return false;
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return false;
        default:
            break;
        }
    }
    return !text.isEmpty();
}

// Whether the painter draws the kept layouts exactly as it draws text itself.
bool isPlainPainter(const QPainter* painter, int flags)
{
    // A painter's direction is "auto" unless the widget or the program set
    // one; for left-to-right text that is left to right.
    const Qt::LayoutDirection direction = painter->layoutDirection();
    if ((flags & ~kPlainFlags) != 0 || !painter->isActive() || direction == Qt::RightToLeft)
        return false;
    const QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    const QFont& font = painter->font();
    return !font.underline() && !font.overline() && !font.strikeOut();
}

LaidOut* layOut(const QString& text, const QFont& font, Qt::LayoutDirection direction)
{
    // QPainter reads the font's leading before it lays text out. Without
    // that, the first layout in a painter's new font went through a whole
    // font match on a login's first paint, costing about as much as all the
    // texts of the page.
    (void)QFontMetricsF(font).leading();
    auto* laidOut = new LaidOut(text, font);
    QTextLayout& layout = laidOut->layout;
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft); // aligned when drawn, not twice
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // As wide as QPainter makes a line it does not wrap.
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    laidOut->height = line.height();
    laidOut->width = line.naturalTextWidth();
    // A plain line never breaks at that width; a second line would mean the
    // text is not what it seemed.
    const bool oneLine = !layout.createLine().isValid();
    layout.endLayout();
    if (!oneLine) {
        delete laidOut;
        return nullptr;
    }
    return laidOut;
}

// Where QPainter puts a line in the rectangle, and whether it clips to it.
void drawLaidOut(QPainter* painter, const QRectF& r, int flags, const LaidOut& laidOut)
{
    // A text without a horizontal alignment goes left.
    flags = int(QStyle::visualAlignment(Qt::LeftToRight, Qt::Alignment(QFlag(flags))));
    const qreal width = laidOut.width;
    const qreal height = laidOut.height;
    qreal yoff = 0;
    qreal xoff = 0;
    if (flags & Qt::AlignBottom)
        yoff = r.height() - height;
    else if (flags & Qt::AlignVCenter)
        yoff = (r.height() - height) / 2;
    if (flags & Qt::AlignRight)
        xoff = r.width() - width;
    else if (flags & Qt::AlignHCenter)
        xoff = (r.width() - width) / 2;
    const QRectF bounds(r.x() + xoff, r.y() + yoff, width, height);
    const bool clip = !(flags & Qt::TextDontClip) && !r.contains(bounds);
    if (clip) {
        painter->save();
        painter->setClipRect(r, Qt::IntersectClip);
    }
    const QTextLine line = laidOut.layout.lineAt(0);
    const qreal advance = line.horizontalAdvance();
    xoff = 0;
    if (flags & Qt::AlignRight)
        xoff = r.width() - advance;
    else if (flags & Qt::AlignHCenter)
        xoff = (r.width() - advance) / 2;
    line.draw(painter, QPointF(r.x() + xoff, r.y() + yoff));
    if (clip)
        painter->restore();
}

} // namespace

namespace ScriptTextLayouts {

void drawInRect(QPainter* painter, const QRect& rect, int flags, const QByteArray& gbk)
{
    // QPainter draws nothing for these either.
    if (gbk.isEmpty() || painter->pen().style() == Qt::NoPen)
        return;
    Cache& kept = cache();
    if (!kept.enabled || !isPlainPainter(painter, flags)) {
        painter->drawText(rect, flags, KxText::fromGbk(gbk));
        return;
    }
    const QFont& font = painter->font();
    const Qt::LayoutDirection direction = painter->layoutDirection();
    const int fontIndex = kept.fontIndex(font, painter->device()->logicalDpiY(), direction);
    LaidOut* laidOut = kept.find(gbk, fontIndex);
    if (!laidOut) {
        const QString text = KxText::fromGbk(gbk);
        LaidOut* made = isPlainLine(text) ? layOut(text, font, direction) : nullptr;
        if (!made) {
            painter->drawText(rect, flags, text);
            return;
        }
        laidOut = kept.insert(gbk, fontIndex, made);
        if (!laidOut)
            return;
    }
    drawLaidOut(painter, QRectF(rect), flags, *laidOut);
}

void clear()
{
    if (s_cache)
        s_cache->clear();
}

int count()
{
    return s_cache ? s_cache->count() : 0;
}

void setEnabled(bool enabled)
{
    cache().enabled = enabled;
    if (!enabled)
        clear();
}

} // namespace ScriptTextLayouts
