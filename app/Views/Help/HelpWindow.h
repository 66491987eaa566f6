#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;
class QTextBrowser;
class QTreeWidget;

/// The built-in user guide, 800 x 600: a 200-wide sidebar with the logo, a search field and
/// the list of help sections, and a scrolling page for the selected section. Every window
/// starts on "overview" with an empty search. The search narrows the list to the sections
/// that mention every word typed; the page shown stays until another row is chosen.
class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    QString selectedSection() const { return m_selected; }
    /// Shows the page of `id` (the overview for an id that names no section).
    void selectSection(const QString &id);

private:
    void rebuildList();
    void highlightSelected();

    QString m_selected;
    QLineEdit *m_search = nullptr;
    QListWidget *m_list = nullptr;
    QTextBrowser *m_page = nullptr;
    QTreeWidget *m_shortcuts = nullptr;
};
