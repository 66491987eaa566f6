#pragma once

#include <QDialog>

/// The first-run chooser of how to work: two cards, Code Mode and Zelto Mode. finished()
/// carries QDialog::Accepted + 1 + the card's index (0 Code Mode, 1 Zelto Mode); Escape rejects.
class ModeSelectionView : public QDialog {
    Q_OBJECT
public:
    explicit ModeSelectionView(QWidget *parent = nullptr);
};
