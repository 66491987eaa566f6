#pragma once

#include <QObject>
#include <QString>
#include <memory>

class Clock;
class DictationBackend;
class Logger;
class VoiceDictationHandler;

/// The dictation both spec dialogs offer into their one text field: whether it is available,
/// the button's help text, and the toggle that first gives the field the keyboard, then starts
/// listening a moment later so the first words land in it. Main thread.
class SpecDialogDictation : public QObject {
    Q_OBJECT
public:
    static constexpr int startDelayMs = 100;

    /// `stopText` is the help text while dictation runs (each dialog words it its own way).
    SpecDialogDictation(DictationBackend &backend, Clock &clock, Logger &logger, QString stopText,
                        QObject *parent = nullptr);
    ~SpecDialogDictation() override;

    /// When the dialog is shown: asks the backend whether dictation can run.
    void checkAvailability();
    bool isDictationEnabled() const { return m_enabled; }
    bool isDictating() const;
    QString helpText() const;
    void toggle();
    /// Cancel's first press: stops a running dictation and says so; false when none ran.
    bool stop();
    VoiceDictationHandler &dictationHandler() const { return *m_handler; }

Q_SIGNALS:
    void changed();
    void isDictatingChanged(bool on);
    /// The text field should take the keyboard focus (before dictation starts into it).
    void focusFieldRequested();

private:
    Clock &m_clock;
    std::unique_ptr<VoiceDictationHandler> m_handler;
    QString m_stopText;
    bool m_enabled = false;
};
