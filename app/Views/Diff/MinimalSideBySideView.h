#pragma once

#include "Models/DiffLine.h"

#include <QWidget>

class DiffLinesView;

/// The plain side-by-side diff: old lines left, new lines right, two equal columns that scroll
/// independently, no navigation and no connectors.
class MinimalSideBySideView : public QWidget {
    Q_OBJECT
public:
    MinimalSideBySideView(const ProcessedDiff &diff, const QString &filePath, QWidget *parent = nullptr);

    DiffLinesView *leftColumn() const { return m_left; }
    DiffLinesView *rightColumn() const { return m_right; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    DiffLinesView *m_left;
    DiffLinesView *m_right;
};
