#pragma once

#include "Models/DiffLine.h"
#include "Views/Common/ViewDiagnostics.h"

#include <QWidget>

class DiffLinesView;

/// The plain side-by-side diff: old lines left, new lines right, two equal columns that scroll
/// independently, no navigation and no connectors.
class MinimalSideBySideView : public QWidget {
    Q_OBJECT
public:
    /// `log` (optional) gets the view's diagnostics, for the debug log.
    MinimalSideBySideView(const ProcessedDiff &diff, const QString &filePath, ViewDiagnostics log = {},
                          QWidget *parent = nullptr);

    DiffLinesView *leftColumn() const { return m_left; }
    DiffLinesView *rightColumn() const { return m_right; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    DiffLinesView *m_left;
    DiffLinesView *m_right;
    ViewDiagnostics m_log;
};
