/*
 * Keeps what an image view shows, a pixel size or an error plus a zoom factor, and rewrites SVG
 * drawings before they are shown. startLoading(), setLoaded() and setError() each set both the
 * size and the error, so at most one of the two is present. The SVG pass copies a document token
 * by token, dropping href attributes that lead outside it, and records the element tree on the
 * way. That tree is then weighed, and the copy is handed out when drawing it stays within the
 * element budget.
 */
#include "ImageViewerModel.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

QString ImageViewerModel::fileTooLargeMessage()
{
    return QStringLiteral("The file is larger than %1 MB and is not shown").arg(readCap / (1024 * 1024));
}

QString ImageViewerModel::imageTooLargeMessage(QSize pixels)
{
    return QStringLiteral("The image is too large to show (%1 × %2 pixels)").arg(pixels.width()).arg(pixels.height());
}

// Until a result arrives sizeText() is empty and fitToView() does nothing. The zoom factor carries
// over to the next image.
void ImageViewerModel::startLoading()
{
    m_imageSize.reset();
    m_errorMessage.reset();
}

void ImageViewerModel::setLoaded(QSizeF imageSize)
{
    m_imageSize = imageSize;
    m_errorMessage.reset();
}

void ImageViewerModel::setError(const QString &message)
{
    m_imageSize.reset();
    m_errorMessage = message;
}

void ImageViewerModel::zoomOut()
{
    m_scale = std::max(m_scale - 0.1, minimumZoom);
}

void ImageViewerModel::zoomIn()
{
    m_scale = std::min(m_scale + 0.1, maximumZoom);
}

void ImageViewerModel::actualSize()
{
    m_scale = 1.0;
}

std::optional<double> ImageViewerModel::fittedScale(QSizeF image, QSizeF area)
{
    // Keeps the divisions below from a zero size; without a result fitToView() leaves the zoom as
    // it is.
    if (image.width() <= 0 || image.height() <= 0 || area.width() <= 0 || area.height() <= 0)
        return std::nullopt;
    const double widthRatio = area.width() / image.width();
    const double heightRatio = area.height() / image.height();
    // The tighter side decides, and a tenth is left free as a margin: 2000 × 1000 in an area of
    // 800 × 600 gives ratios 0.4 and 0.6, so 0.36. The 1.0 keeps a small image from being
    // enlarged; it gets 0.9.
    return std::min({widthRatio, heightRatio, 1.0}) * 0.9;
}

void ImageViewerModel::fitToView()
{
    if (!m_imageSize)
        return;
    if (const auto fitted = fittedScale(*m_imageSize, m_visibleArea))
        m_scale = *fitted;
}

QString ImageViewerModel::percentageText() const
{
    // Cut, not rounded: a scale of 0.456 reads 45%.
    return QString::number(qint64(std::trunc(m_scale * 100))) + QLatin1Char('%');
}

QString ImageViewerModel::sizeText() const
{
    if (!m_imageSize)
        return {};
    return QStringLiteral("%1 × %2").arg(qint64(m_imageSize->width())).arg(qint64(m_imageSize->height()));
}

namespace {

// A reference that stays inside the document: "#id", possibly with blanks around it.
bool isLocalReference(QStringView value)
{
    return value.trimmed().startsWith(u'#');
}

// Picture data written into the document: kept unless it is a drawing itself, whose own
// references this pass would never see.
bool isInlinePicture(QStringView value)
{
    const QStringView trimmed = value.trimmed();
    if (!trimmed.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return false;
    const qsizetype comma = trimmed.indexOf(u',');
    if (comma < 0)
        return false;
    // The part between "data:" and the comma, such as "image/png;base64". Data in another encoding
    // than base64 is turned down with it.
    const QStringView header = trimmed.mid(5, comma - 5);
    if (header.contains(QLatin1String("svg"), Qt::CaseInsensitive) || !header.endsWith(QLatin1String(";base64")))
        return false;
    const QByteArray bytes = QByteArray::fromBase64(trimmed.mid(comma + 1).toLatin1());
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The declared type is not relied on: the format is detected from the bytes, so a drawing
    // labelled as PNG is still turned down, as are bytes no image plugin recognises.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    return !format.isEmpty() && !format.startsWith("svg");
}

// One element of the document, known by its index in the list; a parent of -1 marks a root.
// `children` holds just the nested elements, the target of `use` being added when weights are
// worked out.
struct Element {
    qsizetype parent = -1;
    QString use; // the id a <use> draws again
    QList<qsizetype> children;
};

// How many elements drawing the document takes, each <use> counted as a copy of what it
// names; budget + 1 when that is more than the budget or the references form a loop.
qint64 drawnElements(const QList<Element> &elements, const QHash<QString, qsizetype> &ids, qint64 budget)
{
    // `open` means the element is on the path being followed and its weight is not known yet;
    // `done` means its weight is final.
    enum class State : char { unseen, open, done };
    QList<State> state(elements.size(), State::unseen);
    QList<qint64> weight(elements.size(), 0);
    // What must be weighed before element i: its children and, for a <use>, the element it names.
    // An id the document does not hold adds nothing.
    auto dependencies = [&](qsizetype i) {
        QList<qsizetype> deps = elements.at(i).children;
        if (!elements.at(i).use.isEmpty())
            if (const auto it = ids.constFind(elements.at(i).use); it != ids.constEnd())
                deps.append(*it);
        return deps;
    };
    qint64 total = 0;
    for (qsizetype root = 0; root < elements.size(); ++root) {
        if (elements.at(root).parent != -1)
            continue;
        // Depth first without recursion: a chain of <use> elements can be as long as the file.
        QList<std::pair<qsizetype, bool>> stack{{root, false}};
        while (!stack.isEmpty()) {
            // An element is taken twice: on entering it pushes itself again as leaving, with its
            // dependencies above, so that when it is taken as leaving they are all done and can be
            // summed.
            const auto [i, leaving] = stack.takeLast();
            if (leaving) {
                qint64 sum = 1;
                for (const qsizetype d : dependencies(i))
                    sum = std::min(sum + weight.at(d), budget + 1);
                weight[i] = sum;
                state[i] = State::done;
                continue;
            }
            // Two elements may both have pushed this one before it was reached; it is weighed
            // once.
            if (state.at(i) == State::done)
                continue;
            // Still open means the path has led back to it, as with a <use> inside the very group
            // it names.
            if (state.at(i) == State::open)
                return budget + 1; // a loop
            state[i] = State::open;
            stack.append({i, true});
            for (const qsizetype d : dependencies(i))
                if (state.at(d) != State::done)
                    stack.append({d, false});
        }
        total = std::min(total + weight.at(root), budget + 1);
    }
    return total;
}

} // namespace

// Gives the rewritten document, or nullopt with the reason in `refusal`, which may be null.
std::optional<QByteArray> ImageViewerModel::svgWithoutExternalReferences(const QByteArray &svg, QString *refusal)
{
    auto refuse = [refusal](const QString &message) -> std::optional<QByteArray> {
        if (refusal)
            *refusal = message;
        return std::nullopt;
    };
    QXmlStreamReader reader(svg);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    QList<Element> elements;
    QHash<QString, qsizetype> ids;
    // Indexes of the elements not yet closed, outermost first; the last is the parent of the next
    // one.
    QList<qsizetype> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            writer.writeStartDocument();
            break;
        case QXmlStreamReader::StartElement: {
            // Checked while reading, so an oversized document is given up early and the element
            // list stays bounded.
            if (open.size() >= svgDepthLimit || elements.size() >= svgElementBudget)
                return refuse(drawingTooComplexMessage());
            Element element;
            element.parent = open.isEmpty() ? -1 : open.last();
            // Names are written as the file spells them, prefixes included, with the namespace
            // declarations copied as the attributes they are.
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamNamespaceDeclaration &ns : reader.namespaceDeclarations())
                writer.writeAttribute(ns.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                             : QStringLiteral("xmlns:") + ns.prefix().toString(),
                                      ns.namespaceUri().toString());
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                const QStringView value = attribute.value();
                // name() leaves out the prefix, so this covers both href and xlink:href. A dropped
                // reference takes just the attribute away; the element stays.
                if (attribute.name() == QLatin1String("href")) {
                    if (!isLocalReference(value) && !isInlinePicture(value))
                        continue;
                    if (reader.name() == QLatin1String("use") && isLocalReference(value))
                        element.use = value.trimmed().mid(1).toString();
                }
                // The element is appended further down, so the list's present size is the index it
                // will get. The child list and `open` rely on the same, and the append has to stay
                // last.
                if (attribute.name() == QLatin1String("id"))
                    ids.insert(value.toString(), elements.size());
                writer.writeAttribute(attribute.qualifiedName().toString(), value.toString());
            }
            if (element.parent != -1)
                elements[element.parent].children.append(elements.size());
            open.append(elements.size());
            elements.append(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            open.removeLast();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writer.writeCharacters(reader.text().toString());
            // The reader has resolved escapes such as &lt; and the writer puts them back, so text
            // cannot turn into markup.
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        default:
            // The document type, entity references left unexpanded, comments and processing
            // instructions (an xml-stylesheet one names a file the renderer would read).
            break;
        }
    }
    // An error also ends the loop, so whatever was written up to there is an incomplete copy and
    // is discarded.
    if (reader.hasError() || elements.isEmpty())
        return refuse(unsupportedFormatMessage());
    // A short file can still draw a great deal: a shape weighs 1, a group with two <use> of it 5,
    // a group with two <use> of that group 13, the next 29.
    if (drawnElements(elements, ids, svgElementBudget) > svgElementBudget)
        return refuse(drawingTooComplexMessage());
    return out;
}
