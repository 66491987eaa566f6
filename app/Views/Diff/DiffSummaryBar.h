#pragma once

#include <QPointer>
#include <QWidget>

class DiffSummaryModel;
class QLabel;
class QPushButton;
class QToolButton;

/// The collapsible "AI Summary" bar above a diff. Shows a DiffSummaryModel it does not own,
/// so a reply that comes in after the bar is gone only updates the model.
class DiffSummaryBar : public QWidget {
    Q_OBJECT
public:
    explicit DiffSummaryBar(DiffSummaryModel *model, QWidget *parent = nullptr);

    QPushButton *generateButton() const { return m_generate; }
    QLabel *summaryLabel() const { return m_summary; }
    QLabel *risksLabel() const { return m_risks; }
    /// Why the bar cannot generate now (no key could be read): Generate is disabled, with this
    /// as its tool tip. Empty: it can.
    void setUnavailable(const QString &reason);

private:
    void refresh();

    QPointer<DiffSummaryModel> m_model;
    QToolButton *m_disclosure;
    QPushButton *m_generate;
    QPushButton *m_cancel = nullptr; ///< shown while a generation runs
    QWidget *m_content;
    QLabel *m_progress;
    QLabel *m_summary;
    QLabel *m_risks;
    QString m_unavailable;
};
