/*
 * Turns a numeric file type into a menu title, a completed file name and the starter text for a
 * new file. One table holds the title and extension of each type, while contents() switches over
 * the same index separately, so row order and case numbers have to change together. The index goes
 * with the typed name to completedName(), whose result and the text from dateText() then feed
 * contents(). Nothing here touches the disk or keeps state between calls.
 */
#include "NewFileTemplates.h"

namespace NewFileTemplates {

namespace {

struct FileType {
    const char *title;
    // Stored without the dot, which completedName() adds.
    const char *extension;
};

// A row's position is the number contents() switches on: the Python row is index 4, and case 4
// writes the Python header. A row inserted anywhere but at the end would shift the later types
// onto the wrong case.
constexpr FileType kTypes[] = {
    {"Empty File", ""},
    {"Swift File (.swift)", "swift"},
    {"JavaScript File (.js)", "js"},
    {"TypeScript File (.ts)", "ts"},
    {"Python File (.py)", "py"},
    {"Markdown File (.md)", "md"},
    {"JSON File (.json)", "json"},
    {"YAML File (.yml)", "yml"},
    {"Shell Script (.sh)", "sh"},
    {"HTML File (.html)", "html"},
    {"CSS File (.css)", "css"},
    {"Claude Prompt Spec (.md)", "md"},
};
// Taken from the table, so the range check in completedName() follows when a row is added.
constexpr int kTypeCount = int(std::size(kTypes));

QString stem(const QString &name, const char *suffix)
{
    QString s = name;
    return s.remove(QLatin1String(suffix));
}

// Appended straight after the heading text: the first line feed ends the heading, the second
// leaves a blank line. It stops after "Created on " so that contents() can add the date.
const char kPromptBody[] =
    "\n"
    "\n"
    "## Overview\n"
    "Brief description of what this prompt accomplishes.\n"
    "\n"
    "## Context\n"
    "Provide relevant background information that will help Claude understand the task better.\n"
    "\n"
    "## Instructions\n"
    "1. Step-by-step instructions for Claude\n"
    "2. Be specific and clear\n"
    "3. Include examples where helpful\n"
    "\n"
    "## Expected Output\n"
    "Describe what the ideal output should look like.\n"
    "\n"
    "## Constraints\n"
    "- List any limitations or requirements\n"
    "- Specify format requirements\n"
    "- Include any rules to follow\n"
    "\n"
    "## Examples\n"
    "### Example 1\n"
    "**Input:**\n"
    "```\n"
    "Example input here\n"
    "```\n"
    "\n"
    "**Output:**\n"
    "```\n"
    "Example output here\n"
    "```\n"
    "\n"
    "## Notes\n"
    "- Additional tips or clarifications\n"
    "- Edge cases to consider\n"
    "\n"
    "---\n"
    "Created on ";

} // namespace

QStringList titles()
{
    QStringList out;
    for (const FileType &t : kTypes)
        out << QString::fromLatin1(t.title);
    return out;
}

QString completedName(const QString &name, int fileType)
{
    // Type 0 is left out because its empty extension would add a bare dot. With type 5, "notes"
    // becomes "notes.md", while "notes.txt" stays as typed.
    if (fileType < 1 || fileType >= kTypeCount || name.contains(QLatin1Char('.')))
        return name;
    return name + QLatin1Char('.') + QLatin1String(kTypes[fileType].extension);
}

QString dateText(const QDateTime &when, const QLocale &locale)
{
    return locale.toString(when, QLocale::ShortFormat);
}

QString contents(int fileType, const QString &name, const QString &date)
{
    switch (fileType) {
    case 1:
        return QStringLiteral("//\n//  ") + name + QStringLiteral("\n//  Created on ") + date
            + QStringLiteral("\n//\n\nimport Foundation\n");
    // JavaScript, TypeScript and CSS share this header because all three accept block comments.
    case 2:
    case 3:
    case 10:
        return QStringLiteral("/**\n * ") + name + QStringLiteral("\n * Created on ") + date + QStringLiteral("\n */\n");
    case 4:
        return QStringLiteral("#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\n\"\"\"\n") + name
            + QStringLiteral("\nCreated on ") + date + QStringLiteral("\n\"\"\"\n");
    case 5:
        return QStringLiteral("# ") + stem(name, ".md") + QStringLiteral("\n\nCreated on ") + date
            + QStringLiteral("\n\n## Overview\n");
    case 6:
        return QStringLiteral("{\n  \"name\": \"") + stem(name, ".json") + QStringLiteral("\",\n  \"created\": \"") + date
            + QStringLiteral("\"\n}");
    case 7:
        return QStringLiteral("# ") + name + QStringLiteral("\n# Created on ") + date + QStringLiteral("\n\nname: ")
            + stem(name, ".yml") + QStringLiteral("\ncreated: ") + date;
    case 8:
        return QStringLiteral("#!/bin/bash\n#\n# ") + name + QStringLiteral("\n# Created on ") + date
            + QStringLiteral("\n#\n");
    case 9: {
        const QString title = stem(name, ".html");
        return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n    <meta charset=\"UTF-8\">\n"
                              "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
                              "    <title>")
            + title + QStringLiteral("</title>\n</head>\n<body>\n    <h1>") + title
            + QStringLiteral("</h1>\n</body>\n</html>");
    }
    case 11:
        return QStringLiteral("# ") + stem(name, ".md") + QString::fromUtf8(kPromptBody) + date;
    // Type 0 has no case of its own and gets its empty contents here.
    default:
        return {};
    }
}

} // namespace NewFileTemplates
