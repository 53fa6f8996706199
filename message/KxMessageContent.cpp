// Server content made inert before a label sees it. The text is read into a
// document of our own whose resource loader counts what is asked and answers
// every picture with a blank one (an empty answer would make Qt try the name
// as a file itself) and every style sheet with nothing; it is laid out whole
// and its formats are looked through, because pictures are only asked for
// when laid out or painted.
#include "message/KxMessageContent.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

namespace {

QByteArray blankPicture()
{
    static const QByteArray png = [] {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        blank.save(&buffer, "PNG");
        return bytes;
    }();
    return png;
}

class InertDocument : public QTextDocument
{
public:
    // Reads html and lays it out whole; answers how many resources it asked
    // for or would ask for when painted (a picture of given size is only
    // loaded then).
    int load(const QString& html)
    {
        m_requests = 0;
        setHtml(html);
        setTextWidth(800);
        documentLayout()->documentSize();
        int named = m_requests;
        const QVector<QTextFormat> formats = allFormats();
        for (const QTextFormat& format : formats)
            if (format.isImageFormat() || format.hasProperty(QTextFormat::BackgroundImageUrl) ||
                format.background().style() == Qt::TexturePattern)
                ++named;
        return named;
    }

protected:
    QVariant loadResource(int type, const QUrl&) override
    {
        ++m_requests;
        if (type == QTextDocument::ImageResource)
            return blankPicture();
        return QString();
    }

private:
    int m_requests = 0;
};

bool clearPictures(QTextFormat* format)
{
    bool changed = false;
    if (format->hasProperty(QTextFormat::BackgroundImageUrl)) {
        format->clearProperty(QTextFormat::BackgroundImageUrl);
        changed = true;
    }
    if (format->background().style() == Qt::TexturePattern) {
        format->clearBackground();
        changed = true;
    }
    return changed;
}

void clearFramePictures(QTextFrame* frame)
{
    QTextFrameFormat frameFormat = frame->frameFormat();
    if (clearPictures(&frameFormat))
        frame->setFrameFormat(frameFormat);
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                QTextTableCell cell = table->cellAt(row, column);
                QTextCharFormat cellFormat = cell.format();
                if (clearPictures(&cellFormat))
                    cell.setFormat(cellFormat);
            }
        }
    }
    const QList<QTextFrame*> children = frame->childFrames();
    for (QTextFrame* child : children)
        clearFramePictures(child);
}

void removePictures(QTextDocument* doc)
{
    struct Span
    {
        int position;
        int length;
    };
    QList<Span> pictures;
    QList<QPair<Span, QTextCharFormat>> charFormats;
    QList<QPair<int, QTextBlockFormat>> blockFormats;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        if (clearPictures(&blockFormat))
            blockFormats.append({block.position(), blockFormat});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const Span span{fragment.position(), fragment.length()};
            QTextCharFormat charFormat = fragment.charFormat();
            if (charFormat.isImageFormat())
                pictures.append(span);
            else if (clearPictures(&charFormat))
                charFormats.append({span, charFormat});
        }
    }
    QTextCursor cursor(doc);
    for (const auto& change : qAsConst(blockFormats)) {
        cursor.setPosition(change.first);
        cursor.setBlockFormat(change.second);
    }
    for (const auto& change : qAsConst(charFormats)) {
        cursor.setPosition(change.first.position);
        cursor.setPosition(change.first.position + change.first.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.second);
    }
    // Last first, so that the earlier positions stay where they were.
    for (int i = pictures.size() - 1; i >= 0; --i) {
        cursor.setPosition(pictures.at(i).position);
        cursor.setPosition(pictures.at(i).position + pictures.at(i).length, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    clearFramePictures(doc->rootFrame());
}

} // namespace

QString inertMessageText(const QString& text)
{
    // A label shows such a text as plain text and loads nothing for it.
    if (!Qt::mightBeRichText(text))
        return text;
    InertDocument doc;
    if (doc.load(text) == 0)
        return text;
    removePictures(&doc);
    QString html = doc.toHtml();
    // The document's own font would override the label's.
    static const QRegularExpression bodyStyle(QStringLiteral("<body style=\"[^\"]*\">"));
    html.replace(bodyStyle, QStringLiteral("<body>"));
    InertDocument check;
    if (check.load(html) == 0)
        return html;
    return Qt::convertFromPlainText(doc.toPlainText());
}
