#pragma once

#include "Models/FileItem.h"

#include <QFrame>

class FileRowActions;
class Preferences;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

/// The sidebar panel that lists the working copy's uncommitted changes by kind: a header
/// with a collapse button, one count per non-empty kind, and a scroll area of sections
/// whose height the handle under it drags (kept within 100..400, shared by all windows).
class FileChangeSummaryView : public QFrame {
    Q_OBJECT
public:
    explicit FileChangeSummaryView(Preferences &prefs, QWidget *parent = nullptr);

    void setSummary(const FileChangeSummary &summary);
    void setActions(FileRowActions *actions) { m_actions = actions; }

    bool isExpanded() const { return m_expanded; }
    /// What the header button does: flips the state and remembers it.
    void toggleExpanded();
    /// Height of the scroll area as laid out now.
    int listHeight() const;

Q_SIGNALS:
    void fileSelected(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void applyHeight();

    Preferences &m_prefs;
    FileRowActions *m_actions = nullptr;
    FileChangeSummary m_summary;
    bool m_expanded = true;
    QToolButton *m_chevron;
    QWidget *m_body;
    QWidget *m_counts;
    QScrollArea *m_scroll;
    QWidget *m_handle;
};
