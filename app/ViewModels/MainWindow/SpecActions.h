#pragma once

#include <QObject>
#include <QString>
#include <memory>

struct AppServices;
class Clock;
class DictationBackend;
class RepositoryViewModel;
class VoiceDictationHandler;

/// The window's actions that write into the specs folder: a spec (and its plan) from a
/// template, and a bug report from dictation. The written file is staged, the tree refreshed,
/// and the file asked to be selected shortly after (once the refresh shows it). Failures reach
/// the user as alerts. Main thread only.
class SpecActions : public QObject {
    Q_OBJECT
public:
    SpecActions(RepositoryViewModel &repository, const AppServices &services, QObject *parent = nullptr);
    ~SpecActions() override;

    DictationBackend &dictation() const { return *m_dictation; }
    /// The window's dictation switch over that backend: a capture runs through it, so it ends
    /// on Escape and after its time limit like every other dictation. Made on first use, with
    /// the clock of that moment.
    VoiceDictationHandler &dictationHandler();
    /// Test seams: the delays' clock and the dictation backend.
    void setClock(Clock *clock) { m_clock = clock; }
    void setDictationBackend(std::unique_ptr<DictationBackend> backend);

    /// Writes a spec and its plan, stages both, refreshes, then selects the spec shortly after.
    void createSpecFromTemplate(const QString &name, const QString &focus, const QString &templateId,
                                bool isAIEnhanced);
    /// Starts a dictated report, or says clearly that dictation is not available here.
    void startZeltoReportCapture();
    /// Writes a bug report from `text` into the specs folder and selects it.
    void createBugSpecFromDictation(const QString &text);

Q_SIGNALS:
    /// A written file should become the window's selection.
    void selectRequested(const QString &path);

private:
    void monitorDictationCompletion();
    std::optional<QString> repositoryPath() const;
    Clock &clock() const;

    RepositoryViewModel &m_repository;
    // A copy of the window's services, held by pointer so that a view including this header
    // needs no service header.
    std::shared_ptr<const AppServices> m_services;
    std::unique_ptr<DictationBackend> m_dictation;
    std::unique_ptr<VoiceDictationHandler> m_handler; ///< over m_dictation; goes with it
    Clock *m_clock = nullptr;
};
