#pragma once

#include <QDialog>

/// The first-run chooser of how to work: two cards, Code Mode and Zelto Mode. finished()
/// carries QDialog::Accepted + 1 + the card's index (0 Code Mode, 1 Zelto Mode); Escape rejects.
///
/// It is a layer over `host` rather than a window of its own: it fills the host with an opaque
/// backdrop, follows its size, and holds the 500 x 400 chooser at its centre, so nothing of
/// what is behind shows beside the cards. What lies outside the host (the menus, the toolbar)
/// stays usable.
class ModeSelectionView : public QDialog {
    Q_OBJECT
public:
    explicit ModeSelectionView(QWidget *host);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    /// Tab and Shift+Tab go round the question's own controls: it is a layer over the window's
    /// content, whose controls it covers and which the keyboard must not reach behind it.
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_firstCard = nullptr;
};
