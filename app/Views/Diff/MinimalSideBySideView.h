#pragma once

#include "Models/DiffLine.h"

#include <QWidget>

class DiffLinesView;
class Logger;

/// The plain side-by-side diff: old lines left, new lines right, two equal columns that scroll
/// independently, no navigation and no connectors.
class MinimalSideBySideView : public QWidget {
    Q_OBJECT
public:
    /// `log` (optional) gets the view's diagnostics at debug level.
    MinimalSideBySideView(const ProcessedDiff &diff, const QString &filePath, Logger *log = nullptr,
                          QWidget *parent = nullptr);

    DiffLinesView *leftColumn() const { return m_left; }
    DiffLinesView *rightColumn() const { return m_right; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    DiffLinesView *m_left;
    DiffLinesView *m_right;
    Logger *m_log;
};
