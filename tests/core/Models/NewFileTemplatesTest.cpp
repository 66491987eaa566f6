/*
 * Checks what a newly created file is called and what it contains, both chosen by an integer type
 * that is also an index into titles(). The first test completes typed names, the second compares
 * whole contents with a fixed date, and the last looks at the two longer templates by their edges
 * and length.
 */
#include <Models/NewFileTemplates.h>

#include <gtest/gtest.h>

using namespace NewFileTemplates;

TEST(NewFileTemplates, NameCompletion)
{
    // A name that already has an extension is kept, even if it doesn't belong to the type:
    // "notes.old" stays so for type 6. Type 0 adds nothing, and neither do -1 and 12, which lie
    // outside the list.
    const struct {
        QString typed;
        int type;
        QString expected;
    } cases[] = {
        {"main", 1, "main.swift"},   {"notes.txt", 5, "notes.txt"}, {"readme", 5, "readme.md"},
        {"Makefile", 0, "Makefile"}, {"notes.old", 6, "notes.old"}, {"config", 6, "config.json"},
        {"x", 12, "x"},              {"x", -1, "x"},                {"spec", 11, "spec.md"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(completedName(c.typed, c.type), c.expected) << c.typed.toStdString() << " " << c.type;
}

TEST(NewFileTemplates, ExactContentsPerType)
{
    // A fixed time and the C locale make the text independent of the machine. The expected
    // contents are built from this same text, so the test doesn't pin the date format itself.
    const QString date = dateText(QDateTime(QDate(2025, 3, 4), QTime(8, 9)), QLocale::c());
    // With an empty date both sides would lack it and the comparisons below would prove nothing
    // about where it goes.
    ASSERT_FALSE(date.isEmpty());
    // The Markdown heading drops ".md" but keeps "notes.txt" whole, while the script and source
    // headers show the full file name. The JSON and YAML texts end without a line feed. An unknown
    // type gives empty contents.
    const struct {
        int type;
        QString name;
        QString expected;
    } cases[] = {
        {0, "Makefile", ""},
        {1, "main.swift", "//\n//  main.swift\n//  Created on " + date + "\n//\n\nimport Foundation\n"},
        {2, "app.js", "/**\n * app.js\n * Created on " + date + "\n */\n"},
        {10, "site.css", "/**\n * site.css\n * Created on " + date + "\n */\n"},
        {4, "tool.py", "#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\n\"\"\"\ntool.py\nCreated on " + date + "\n\"\"\"\n"},
        {5, "README.md", "# README\n\nCreated on " + date + "\n\n## Overview\n"},
        {5, "notes.txt", "# notes.txt\n\nCreated on " + date + "\n\n## Overview\n"},
        {6, "config.json", "{\n  \"name\": \"config\",\n  \"created\": \"" + date + "\"\n}"},
        {7, "ci.yml", "# ci.yml\n# Created on " + date + "\n\nname: ci\ncreated: " + date},
        {8, "run.sh", "#!/bin/bash\n#\n# run.sh\n# Created on " + date + "\n#\n"},
        {99, "x", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(contents(c.type, c.name, date), c.expected) << c.type;
}

TEST(NewFileTemplates, HtmlAndPromptSpec)
{
    const QString html = contents(9, "index.html", "unused");
    EXPECT_TRUE(html.contains("<title>index</title>"));
    EXPECT_TRUE(html.contains("<h1>index</h1>"));
    EXPECT_TRUE(html.endsWith("</html>"));
    // The HTML template ignores the date it is given.
    EXPECT_FALSE(html.contains("unused"));

    const QString spec = contents(11, "login.md", "DATE");
    EXPECT_TRUE(spec.startsWith("# login\n\n## Overview\n"));
    EXPECT_TRUE(spec.endsWith("---\nCreated on DATE"));
    // The body between the heading and the date is fixed text.
    EXPECT_EQ(spec.size() - QString("# login").size() - QString("DATE").size(), 661);
    // Twelve titles make 0 to 11 the valid types, so a new type must also change the out-of-range
    // case 12 in the name test.
    EXPECT_EQ(titles().size(), 12);
    EXPECT_EQ(titles().at(11), "Claude Prompt Spec (.md)");
}
