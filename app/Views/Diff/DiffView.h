#pragma once

#include "Views/Common/ViewDiagnostics.h"

#include <QWidget>
#include <memory>

class DiffCountLabel;
class DiffDisplayOptions;
class DiffLinesView;
class DiffSummaryBar;
class DiffSummaryModel;
class DiffViewModel;
class QLabel;
class QPushButton;
class QStackedLayout;

/// The detail pane's diff of one file: the optional AI summary bar, then "No Changes", git's
/// error, or a header (name, side-by-side/unified choice, counts) over the diff, each as its
/// view model's presenter says. The view model it is given loads the diff (and loads it again
/// when the working tree was read again); the view draws each result that changed something.
class DiffView : public QWidget {
    Q_OBJECT
public:
    /// Shows `model` (shared with whoever loads it) as `options` say (not owned; must outlive
    /// the view); `log` (optional) gets the views' diagnostics.
    DiffView(std::shared_ptr<DiffViewModel> model, DiffDisplayOptions &options, ViewDiagnostics log = {},
             QWidget *parent = nullptr);

    DiffViewModel *viewModel() const { return m_model.get(); }
    /// The AI summary state; null until AI features are switched on.
    DiffSummaryModel *summaryModel() const { return m_summary; }
    /// The widget showing the diff now (unified list or a side-by-side view); null without one.
    QWidget *contentWidget() const { return m_content; }
    /// Gives the keyboard to the diff's text: its `column`th text column (0 in a unified diff,
    /// 0 or 1 side by side; the last when there are fewer). A diff still loading takes it when
    /// its text arrives, unless the user moved the keyboard elsewhere meanwhile.
    void focusText(int column = 0);
    /// The text column that has the keyboard, or -1.
    int focusedTextColumn() const;

Q_SIGNALS:
    /// The load finished and the display was rebuilt.
    void displayUpdated();

private:
    /// Hands the preferences and the key's presence to the view model.
    void followSettings();
    void rebuild();
    void rebuildContent();
    void updateSummaryBar();
    QList<DiffLinesView *> textColumns() const;

    DiffDisplayOptions &m_options;
    ViewDiagnostics m_log;
    std::shared_ptr<DiffViewModel> m_model;
    DiffSummaryModel *m_summary = nullptr; ///< made once AI features are on
    DiffSummaryBar *m_summaryBar = nullptr;
    QStackedLayout *m_pages;
    QWidget *m_noChanges;
    QLabel *m_message;
    QWidget *m_diffPage;
    QLabel *m_name;
    QPushButton *m_sideBySide;
    QPushButton *m_unified;
    DiffCountLabel *m_added;
    DiffCountLabel *m_removed;
    QLabel *m_countsScope; ///< says when the counts are of the lines shown only
    QLabel *m_notice; ///< what the lines cannot say: binary, conflict, rename, Latin-1
    QWidget *m_content = nullptr;
    int m_textColumn = 0; ///< the text column the keyboard goes to when the text is replaced
};
