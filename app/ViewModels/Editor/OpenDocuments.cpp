#include "OpenDocuments.h"

#include "EditorDocument.h"

void OpenDocuments::add(EditorDocument &document)
{
    // The documents destroyed since go now, so a long session's windows are not all kept.
    m_documents.removeIf([](const QPointer<EditorDocument> &listed) { return listed.isNull(); });
    for (const QPointer<EditorDocument> &listed : std::as_const(m_documents))
        if (listed.data() == &document)
            return;
    m_documents.append(&document);
}

QList<EditorDocument *> OpenDocuments::all() const
{
    QList<EditorDocument *> live;
    live.reserve(m_documents.size());
    for (const QPointer<EditorDocument> &listed : m_documents)
        if (listed)
            live.append(listed.data());
    return live;
}
