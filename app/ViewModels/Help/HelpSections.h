#pragma once

#include <QList>
#include <QString>

/// One entry of the help window's section list.
struct HelpSection {
    QString id;    ///< "keyboard-shortcuts"; chooses the page and identifies the row
    QString title; ///< shown in the list only; each page carries its own heading
    QString icon;  ///< symbol name
};

/// The help window's sections and their pages. The pages are our own Markdown text, compiled
/// into the program as resources (":/help/<id>.md").
namespace HelpSections {

/// The ten sections, in list order, "overview" first.
const QList<HelpSection> &all();

/// The section whose page is shown for `id`: `id` itself when it names a section (exact,
/// case-sensitive), "overview" for anything else.
QString pageFor(const QString &id);

/// The Markdown text of pageFor(`id`).
QString markdown(const QString &id);

/// The sections whose title or page contains every word of `search` (case-insensitive), in
/// list order; all of them for a blank search.
QList<HelpSection> matching(const QString &search);

} // namespace HelpSections
