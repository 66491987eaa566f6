#pragma once

#include <QList>
#include <QPointer>

class EditorDocument;

/// The editor documents of one application's windows, oldest first: what its EditKeeper looks
/// through for edits to keep aside, and what numbers each document's window in them (its place,
/// counted from 1).
///
/// The application owns it and hands it to the factory that makes its windows, which lists each
/// window's document, and to its keeper. A document leaves the list when it is destroyed,
/// whichever of the two goes first (a window deleted after the application leaves nothing
/// behind). Main thread only.
class OpenDocuments {
public:
    OpenDocuments() = default;
    OpenDocuments(const OpenDocuments &) = delete;
    OpenDocuments &operator=(const OpenDocuments &) = delete;

    /// Lists `document` from now until it is destroyed; listing it again changes nothing.
    void add(EditorDocument &document);
    /// The documents listed that still exist, oldest first.
    QList<EditorDocument *> all() const;

private:
    QList<QPointer<EditorDocument>> m_documents;
};
