#pragma once

#include <QTextDocument>

/// A rich-text document that loads nothing its text names. Qt's own document reads any local
/// file an <img> or a style sheet names (a FIFO blocks it for good, /dev/zero fills memory, a
/// private file ends up in what we show or export); this one answers every such request with
/// refusedResource(). The Markdown preview (a text browser, which asks itself) answers the same.
class InertTextDocument : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;

    /// What a page gets for a resource it names, whatever the address: a small placeholder
    /// picture for an image, nothing for anything else. Reads nothing.
    static QVariant refusedResource(int type);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};
