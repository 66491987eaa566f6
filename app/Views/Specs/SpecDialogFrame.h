#pragma once

#include <QDialog>
#include <functional>

class BusyOverlay;
class QHBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class SpecDialogDictation;

/// What the two spec sheets share: a title bar with a close button, a scrolling body, a footer
/// that starts with Cancel, the Ctrl+Return and Ctrl+Escape keys, the busy cover, and the
/// dictation button into their one text field. Escape and the window's close button act as
/// Cancel, so a running dictation is stopped before the sheet goes.
class SpecDialogFrame : public QDialog {
    Q_OBJECT
protected:
    struct Actions {
        std::function<void()> close;   ///< the title bar's close button
        std::function<void()> cancel;  ///< Cancel, Escape, Ctrl+Escape
        std::function<void()> confirm; ///< Ctrl+Return
        std::function<void()> appeared; ///< once, when first shown
    };

    SpecDialogFrame(const QString &objectName, const QString &title, QSize size, QWidget *parent);

    /// Where the sheet's sections go.
    QWidget *body() const { return m_body; }
    QVBoxLayout *column() const { return m_column; }
    /// After Cancel and a stretch: the sheet adds its own buttons.
    QHBoxLayout *footer() const { return m_footer; }
    QPushButton *cancelButton() const { return m_cancel; }
    BusyOverlay *overlay() const { return m_overlay; }

    /// Connects the frame to what the sheet's view model does; call once the model exists.
    void connectActions(Actions actions);
    /// The "Dictate" button of `field`, wired to `dictation`.
    QPushButton *dictationButton(SpecDialogDictation &dictation, QPlainTextEdit *field);
    /// Shows the dictation state on its button and around the field.
    void showDictation(const SpecDialogDictation &dictation, QPushButton *button, QPlainTextEdit *field);

    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    Actions m_actions;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
    QHBoxLayout *m_footer = nullptr;
    QPushButton *m_cancel = nullptr;
    BusyOverlay *m_overlay = nullptr;
    bool m_appeared = false;
};
