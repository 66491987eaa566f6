#pragma once

#include <QList>
#include <QString>
#include <QUrl>

/// The fixed text of the chat window's help sheet about the command-line tool: five sections,
/// each a heading, an optional caption and either a block of terminal text or a list of
/// command lines with a one-line description.
namespace ChatHelpContent {

struct CommandExample {
    QString command;
    QString description;
};

struct Section {
    QString heading;
    QString caption;                 ///< empty: none
    QString codeBlock;               ///< lines joined by line feeds; empty when `examples` are shown
    QList<CommandExample> examples;
};

QString title();
QString subtitle();
QList<Section> sections();
/// The tool's documentation page, opened by "Documentation".
QUrl documentationUrl();

} // namespace ChatHelpContent
