#pragma once

#include <QObject>
#include <QString>
#include <memory>

/// Voice dictation for one window: whether it can run here, whether it runs, and the transcript.
///
/// A backend that can dictate sets `isDictating` from start() until it stops (by itself, by
/// stop(), or a time limit) and fills `dictationText` before `isDictating` turns false. The
/// Linux default has no system dictation to drive and says so through isAvailable(), so callers
/// tell the user instead of starting a capture that can never end. Main thread.
class DictationBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isAvailable() const = 0;
    /// A sentence for the user when isAvailable() is false.
    virtual QString unavailableReason() const = 0;
    /// Starts dictating; does nothing when not available.
    virtual void startDictation() = 0;
    virtual void stopDictation() = 0;

    bool isDictating() const { return m_dictating; }
    QString dictationText() const { return m_text; }
    void setDictationText(const QString &text);

    /// The backend of this platform: on Linux one that reports itself unavailable.
    static std::unique_ptr<DictationBackend> createDefault(QObject *parent = nullptr);

Q_SIGNALS:
    void dictatingChanged(bool dictating);
    void dictationTextChanged(const QString &text);

protected:
    void setDictating(bool dictating);

private:
    bool m_dictating = false;
    QString m_text;
};

/// The Linux default: no system dictation exists to start.
class UnavailableDictationBackend final : public DictationBackend {
    Q_OBJECT
public:
    using DictationBackend::DictationBackend;
    bool isAvailable() const override { return false; }
    QString unavailableReason() const override;
    void startDictation() override {}
    void stopDictation() override {}
};
